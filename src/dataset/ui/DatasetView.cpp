/*
 * Builds the Dataset tab's widgets into the content widget's existing box layout and keeps a
 * pointer to each one in the DatasetView fields. Rows are appended from top to bottom: the
 * filters; the path, summary and split-status labels; the action buttons; the maintenance buttons;
 * and the split controls. Last comes a vertical splitter with the sample table above a read-only
 * details pane. Every widget gets an object name, so other code can look it up by name. Each Row
 * closes itself with a stretch when it goes out of scope, so every row is built inside its own
 * brace block.
 */
#include "dataset/ui/DatasetView.h"

#include "dataset/SplitPlanner.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Sets the object name and returns the same pointer with its own type, so a widget can be created,
// named and assigned in one expression.
template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A horizontal row of a parent widget, filled left to right and closed by a stretch.
class Row
{
public:
    // The row's layout is added to `into` at once, so rows appear in the order they are
    // constructed. Widgets are parented to m_parent, and the layout only positions them.
    Row(QWidget *parent, QBoxLayout *into) : m_parent(parent), m_layout(new QHBoxLayout)
    {
        into->addLayout(m_layout);
    }
    // The stretch is added last, which pushes every widget of the row to the left. This only works
    // if the Row is destroyed after its final widget is added, which is why each Row lives in its
    // own block.
    ~Row() { m_layout->addStretch(); }

    QPushButton *button(const char *name, const QString &text)
    {
        return add(named(new QPushButton(text, m_parent), name));
    }
    // A caption label goes in front of the combo box. The combo starts empty, and the caller adds
    // its items.
    QComboBox *combo(const char *name, const QString &caption)
    {
        m_layout->addWidget(new QLabel(caption, m_parent));
        return add(named(new QComboBox(m_parent), name));
    }
    // The range is set before the value because QSpinBox starts at 0..99 and would otherwise clamp
    // the value. For example, setting the seed's 12345 first would leave 99.
    QSpinBox *spin(const char *name, const QString &caption, int minimum, int maximum, int value)
    {
        m_layout->addWidget(new QLabel(caption, m_parent));
        auto *box = named(new QSpinBox(m_parent), name);
        box->setRange(minimum, maximum);
        box->setValue(value);
        return add(box);
    }

private:
    // Returns the widget with its concrete type, so callers receive a QComboBox or QSpinBox
    // pointer rather than a QWidget.
    template <typename W>
    W *add(W *widget)
    {
        m_layout->addWidget(widget);
        return widget;
    }

    QWidget *m_parent;
    QHBoxLayout *m_layout;
};

// Word wrap keeps long paths from widening the tab, and mouse selection lets the user copy the
// text.
QLabel *wrappedLabel(const char *name, QWidget *parent, QLayout *into)
{
    auto *label = named(new QLabel(parent), name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    into->addWidget(label);
    return label;
}

// The table allows one whole row to be selected at a time and cannot be edited. Row heights are
// fixed at the font height plus 8 pixels rather than fitted to content. A sort indicator of -1
// shows no column as sorted at the start.
QTableView *sampleTable(QWidget *parent)
{
    auto *table = named(new QTableView(parent), "dsTable");
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    return table;
}

} // namespace

DatasetView::DatasetView(QWidget *content)
{
    // The content widget must already carry a QBoxLayout. The static_cast does not check this.
    auto *layout = static_cast<QBoxLayout *>(content->layout());
    {
        Row filters(content, layout);
        classFilter = filters.combo("dsClass", QStringLiteral("Class"));
        sessionFilter = filters.combo("dsSession", QStringLiteral("Session"));
        sessionFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        stateFilter = filters.combo("dsState", QStringLiteral("State"));
        // In each filter combo the first item is the choice that matches everything, followed by
        // the specific values.
        stateFilter->addItems({QStringLiteral("All states"), QStringLiteral("Active"), QStringLiteral("Excluded"),
                               QStringLiteral("Invalid")});
        splitFilter = filters.combo("dsSplitFilter", QStringLiteral("Split"));
        splitFilter->addItems({QStringLiteral("All splits"), QStringLiteral("train"), QStringLiteral("validation"),
                               QStringLiteral("test"), QStringLiteral("unassigned")});
        sourceFilter = filters.combo("dsSourceFilter", QStringLiteral("Source"));
        sourceFilter->addItems({QStringLiteral("All sources"), QStringLiteral("Recorded"), QStringLiteral("Synthesized")});
    }
    path = wrappedLabel("dsPath", content, layout);
    summary = wrappedLabel("dsSummary", content, layout);
    splitStatus = wrappedLabel("dsSplitStatus", content, layout);
    {
        Row actions(content, layout);
        refresh = actions.button("dsRefresh", QStringLiteral("Refresh"));
        verify = actions.button("dsVerify", QStringLiteral("Verify integrity"));
        play = actions.button("dsPlay", QStringLiteral("Play"));
        stop = actions.button("dsStop", QStringLiteral("Stop"));
        analyze = actions.button("dsAnalyze", QStringLiteral("Analyze"));
    }
    {
        Row maintenance(content, layout);
        quality = maintenance.button("dsQuality", QStringLiteral("Quality report"));
        manifest = maintenance.button("dsManifest", QStringLiteral("Export manifest"));
        import = maintenance.button("dsImport", QStringLiteral("Import WAV..."));
        synthesize = maintenance.button("dsSynthesize", QStringLiteral("Synthesize samples..."));
        relabel = maintenance.button("dsRelabel", QStringLiteral("Relabel..."));
        exclude = maintenance.button("dsExclude", QStringLiteral("Exclude / Include"));
        trash = maintenance.button("dsTrash", QStringLiteral("Move to trash"));
        repair = maintenance.button("dsRepair", QStringLiteral("Repair..."));
    }
    {
        // The train and validation boxes start from SplitTargets' default percentages, and each is
        // limited to 1..98.
        const SplitTargets defaults;
        Row split(content, layout);
        trainPct = split.spin("dsTrainPct", QStringLiteral("Train %"), 1, 98, defaults.trainPct);
        valPct = split.spin("dsValPct", QStringLiteral("Val %"), 1, 98, defaults.validationPct);
        // The seed may be any non-negative int, since 2147483647 is the largest int, and starts at
        // 12345.
        seed = split.spin("dsSeed", QStringLiteral("Seed"), 0, 2147483647, 12345);
        buildSplit = split.button("dsBuildSplit", QStringLiteral("Prepare split..."));
        updateSplit = split.button("dsUpdateSplit", QStringLiteral("Update split"));
        updateSplit->setToolTip(QStringLiteral("Add the samples of new TRAIN sessions to the saved split plan."));
        role = split.button("dsRole", QStringLiteral("Session role..."));
    }
    splitter = named(new QSplitter(Qt::Vertical, content), "datasetSplitter");
    // The table and the details pane are created with the splitter as parent and then added to it
    // in order, so the table sits on top.
    table = sampleTable(splitter);
    splitter->addWidget(table);
    details = named(new QPlainTextEdit(splitter), "dsDetails");
    details->setReadOnly(true);
    details->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    splitter->addWidget(details);
    // A stretch factor of 1 gives the splitter all spare vertical space, while the rows above keep
    // their natural height.
    layout->addWidget(splitter, 1);
}
