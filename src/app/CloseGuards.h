#pragma once

class Prompter;
class QWidget;
class RecordingTab;
class Workbench;

// The checks a close request goes through, in order; the first that refuses keeps the window open. A
// running live test is ended and a pending guided sample, once the user agrees, is rejected on the way;
// the unsaved project and clip are offered for saving.
bool closeAllowed(QWidget *window, Workbench &workbench, Prompter &prompter, RecordingTab &recording);
