#pragma once

class QPlainTextEdit;
class QProgressBar;
class QWidget;

// The run display that panels sharing a page write into: the environment group they sit under, the log
// and the progress bar. The page that owns them hands them out.
struct RunConsole {
    QWidget *environment = nullptr;
    QPlainTextEdit *log = nullptr;
    QProgressBar *progress = nullptr;
};
