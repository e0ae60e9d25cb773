#pragma once

#include <QString>

class AudioPort;
class Prompter;
class QWidget;
class Workbench;

// Synthesize samples... of the Dataset tab, once the dataset may be edited: the dialog, its preview,
// the run under a progress dialog with Cancel, and the message of what was written. Returns the log
// line of a run that wrote samples, else an empty text.
QString synthesizeIntoDataset(Workbench &workbench, Prompter &prompter, QWidget *parent, AudioPort &audio);
