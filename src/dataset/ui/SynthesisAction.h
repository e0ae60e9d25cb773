#pragma once

#include <QString>

class AudioPort;
class Prompter;
class QWidget;
class Workbench;

// What a synthesis run wrote: the log line (empty when nothing was written) and the message with the
// list of written samples, to be shown once the table shows them (empty when a warning was shown).
struct SynthesisReport {
    QString log;
    QString message;
    QString details;
};

// Synthesize samples... of the Dataset tab, once the dataset may be edited: the dialog, its preview,
// the run under a progress dialog with Cancel; refusals are shown as warnings here.
SynthesisReport synthesizeIntoDataset(Workbench &workbench, Prompter &prompter, QWidget *parent, AudioPort &audio);
