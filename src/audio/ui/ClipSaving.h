#pragma once

class Prompter;
class QWidget;
class Workbench;

// The Workbench's current clip as the user saves or gives it up: shared by the Recording tab and every tab
// that replaces the clip.

// Save WAV: the destination dialogs, the rules for names, managed dataset samples and existing files, and the
// atomic write. True when the clip was written.
bool saveCurrentClip(Workbench &workbench, Prompter &prompter, QWidget *parent);

// When the clip holds an unsaved recording, asks Save / Discard / Cancel. True when the clip may be replaced.
bool settleUnsavedClip(Workbench &workbench, Prompter &prompter, QWidget *parent);
