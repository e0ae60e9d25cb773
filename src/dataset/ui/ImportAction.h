#pragma once

#include <QString>

#include <functional>
#include <optional>

class Prompter;
class QWidget;
class Workbench;

// What an import did: the log lines and the message to show once the table shows the new samples.
struct ImportReport {
    QString log;
    QString message;
};

// Import WAV... of the Dataset tab, once the dataset may be edited: the files, the class (`chooseClass`
// returns its id, empty when the user cancelled), the pass under a progress dialog with Cancel, each step
// also told to `step`. Refusals are shown as warnings here; nothing when no pass ran.
std::optional<ImportReport> importIntoDataset(Workbench &workbench, Prompter &prompter, QWidget *parent,
                                              const std::function<QString()> &chooseClass,
                                              const std::function<void(int done, int total)> &step);
