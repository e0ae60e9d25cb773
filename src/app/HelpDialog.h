#pragma once

#include <QDialog>

// The user guides (Italian and English) and the licence terms, each on its own tab.
class HelpDialog : public QDialog
{
    Q_OBJECT
public:
    enum Page { Italian = 0, English = 1, License = 2 };

    explicit HelpDialog(Page page, QWidget *parent = nullptr);
};
