#pragma once

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTableView;
class QWidget;

// The widgets of the Dataset tab: filters, path, summary and split status, the actions, the split
// controls, and the splitter with the sample table above the details of the selected sample.
struct DatasetView {
    QComboBox *classFilter = nullptr;
    QComboBox *sessionFilter = nullptr;
    QComboBox *stateFilter = nullptr;
    QComboBox *splitFilter = nullptr;
    QComboBox *sourceFilter = nullptr;
    QLabel *path = nullptr;
    QLabel *summary = nullptr;
    QLabel *splitStatus = nullptr;

    QPushButton *refresh = nullptr;
    QPushButton *verify = nullptr;
    QPushButton *play = nullptr;
    QPushButton *stop = nullptr;
    QPushButton *analyze = nullptr;

    QPushButton *quality = nullptr;
    QPushButton *manifest = nullptr;
    QPushButton *import = nullptr;
    QPushButton *synthesize = nullptr;
    QPushButton *relabel = nullptr;
    QPushButton *exclude = nullptr;
    QPushButton *trash = nullptr;
    QPushButton *repair = nullptr;

    QSpinBox *trainPct = nullptr;
    QSpinBox *valPct = nullptr;
    QSpinBox *seed = nullptr;
    QPushButton *buildSplit = nullptr;
    QPushButton *updateSplit = nullptr;
    QPushButton *role = nullptr;

    QSplitter *splitter = nullptr;
    QTableView *table = nullptr;
    QPlainTextEdit *details = nullptr;

    // Builds the tab into the content widget's layout.
    explicit DatasetView(QWidget *content);
};
