#pragma once

#include <QDialog>

class Prompter;

// The user guides (Italian and English) and the licence terms, each on its own tab.
class HelpDialog : public QDialog
{
    Q_OBJECT
public:
    enum Page { Italian = 0, English = 1, License = 2 };

    explicit HelpDialog(Page page, QWidget *parent = nullptr);

    // Shows the dialog on `page` until the user closes it.
    static void showModal(Page page, QWidget *parent);
};

// Help > About: the program's name, version and purpose.
void showAbout(Prompter &prompter, QWidget *parent);
