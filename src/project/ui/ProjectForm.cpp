/*
 * Builds the project editor's widgets into a given content widget and converts between those
 * widgets and a project JSON object. The constructor adds a file label, then a two-column row:
 * file buttons, workspace and name, and one path field per kPathFields entry on the left, and the
 * vocabulary table on the right. Path edits, name edits, table item changes, row removals and
 * type-box changes all go through notifyEdited to the edited callback. That callback stays silent
 * while addVocabularyRow is still assembling a row. project() and showProject() map the name, the
 * paths map and the table rows to and from the JSON keys, with the vocabulary passing through
 * ClassRecord vectors.
 */
#include "project/ui/ProjectForm.h"

#include "common/ui/PrimaryButton.h"
#include "project/ProjectFile.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Column indices of the vocabulary table; addVocabularyRow and vocabulary() depend on the ID,
// Name, Type order that the header labels also use.
enum Column { IdColumn, NameColumn, TypeColumn };

// Text for one directory field: key is the prefix of the widgets' object names and the key in
// paths, pathBrowse and the project's paths object.
struct PathFieldText {
    const char *key;
    const char *label;
    const char *tooltip;
};

// One form row per entry, in this order. Because paths is a QMap, loops over it elsewhere run in
// key order (cache, checkpoints, dataset, reports, temporary), not in this order.
const PathFieldText kPathFields[] = {
    {"dataset", "Dataset", "Original WAV recordings, dataset manifest and sessions."},
    {"cache", "Cache", "Regenerable preprocessing features and intermediate data."},
    {"temporary", "Temporary", "Temporary working files. No system-drive fallback."},
    {"checkpoints", "Checkpoints", "Training checkpoints and saved model states."},
    {"reports", "Reports", "Evaluation reports, metrics and exported documentation."},
};

// Creates a push button owned by parent, with a UTF-8 caption and a Latin-1 object name that other
// code can look it up by.
QPushButton *button(const char *name, const char *text, QWidget *parent)
{
    auto *b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QLineEdit *lineEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

// Returns a parentless layout; it gets its owner when a form, group or layout adds it.
QHBoxLayout *row(std::initializer_list<QWidget *> widgets)
{
    auto *layout = new QHBoxLayout;
    for (QWidget *w : widgets)
        layout->addWidget(w);
    return layout;
}

} // namespace

// Precondition: projectContent already has a QVBoxLayout; the cast does not check it, and the
// label and columns are appended to that layout.
ProjectForm::ProjectForm(QWidget *projectContent)
{
    auto *layout = static_cast<QVBoxLayout *>(projectContent->layout());
    projectFile = new QLabel(QStringLiteral("No project loaded"), projectContent);
    projectFile->setObjectName(QStringLiteral("projectFile"));
    projectFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(projectFile);
    // Where the project lives on the left, its vocabulary on the right: both in view on a 1280 x 800 screen.
    auto *columns = new QHBoxLayout;
    auto *where = new QVBoxLayout;
    where->addWidget(buildFileGroup(projectContent));
    where->addWidget(buildLocationGroup(projectContent));
    where->addWidget(buildDirectoriesGroup(projectContent));
    where->addStretch();
    // Equal stretch factors split spare width evenly between the location column and the
    // vocabulary group.
    columns->addLayout(where, 1);
    columns->addWidget(buildVocabularyGroup(projectContent), 1);
    layout->addLayout(columns, 1);
    // Connected last, because reportEdits uses projectName, paths and table, which only exist once
    // every build function has run.
    reportEdits();
}

// Each connection uses its sender as context, so it ends with its widget. rowsRemoved also covers
// removeRow and setRowCount(0), which emit no itemChanged.
void ProjectForm::reportEdits()
{
    const auto notify = [this] { notifyEdited(); };
    QObject::connect(projectName, &QLineEdit::textChanged, projectName, notify);
    for (QLineEdit *edit : paths)
        QObject::connect(edit, &QLineEdit::textChanged, edit, notify);
    QObject::connect(table, &QTableWidget::itemChanged, table, notify);
    QObject::connect(table->model(), &QAbstractItemModel::rowsRemoved, table, notify);
}

// edited may be unset; until an owner assigns it, changes are not reported anywhere.
void ProjectForm::notifyEdited() const
{
    // A row being added is incomplete until its type box is in place.
    if (edited && !m_addingRow)
        edited();
}

QWidget *ProjectForm::buildFileGroup(QWidget *parent)
{
    auto *group = new QGroupBox(QStringLiteral("Project file"), parent);
    newProject = button("newProject", "New", group);
    openProject = button("openProject", "Open", group);
    saveProject = button("saveProject", "Save", group);
    markPrimary(saveProject);
    duplicateProject = button("duplicateProject", "Duplicate configuration", group);
    auto *layout = row({newProject, openProject, saveProject, duplicateProject});
    layout->addStretch();
    group->setLayout(layout);
    return group;
}

// Only projectName in this group is reported through edited; reportEdits does not connect the
// workspace edit.
QWidget *ProjectForm::buildLocationGroup(QWidget *parent)
{
    auto *group = new QGroupBox(QStringLiteral("Workspace and name"), parent);
    auto *form = new QFormLayout(group);
    workspace = lineEdit(QStringLiteral("workspace"), group);
    workspace->setPlaceholderText(QStringLiteral("Folder that holds your projects"));
    workspace->setToolTip(QStringLiteral("Each project gets its own folder here, named after the project."));
    workspaceBrowse = button("browse", "Browse...", group);
    workspaceSave = button("save", "Save settings", group);
    workspaceSave->setToolTip(QStringLiteral("Remember this workspace for the next start."));
    form->addRow(QStringLiteral("Workspace"), row({workspace, workspaceBrowse, workspaceSave}));
    projectName = lineEdit(QStringLiteral("projectName"), group);
    projectName->setPlaceholderText(QStringLiteral("Project name (also the project folder name)"));
    form->addRow(QStringLiteral("Project name"), projectName);
    return group;
}

// Each entry yields an edit named key + "Path" and a button named key + "Browse", both stored
// under the bare key. For example, "dataset" gives datasetPath and datasetBrowse, both under
// "dataset".
QWidget *ProjectForm::buildDirectoriesGroup(QWidget *parent)
{
    auto *group = new QGroupBox(QStringLiteral("Directories"), parent);
    auto *form = new QFormLayout(group);
    for (const PathFieldText &field : kPathFields) {
        const QString key = QString::fromLatin1(field.key);
        QLineEdit *edit = lineEdit(key + QStringLiteral("Path"), group);
        edit->setToolTip(QString::fromLatin1(field.tooltip));
        edit->setPlaceholderText(QStringLiteral("<workspace>/<project>/") + key);
        auto *browse = new QPushButton(QStringLiteral("Browse..."), group);
        browse->setObjectName(key + QStringLiteral("Browse"));
        paths.insert(key, edit);
        pathBrowse.insert(key, browse);
        form->addRow(QString::fromLatin1(field.label), row({edit, browse}));
    }
    defaultPaths = button("defaultPaths", "Use default paths", group);
    defaultPaths->setToolTip(QStringLiteral("Set every directory to <workspace>/<project>/<directory>."));
    auto *buttons = row({defaultPaths});
    buttons->addStretch();
    form->addRow(buttons);
    return group;
}

// The table starts empty. Single-row selection gives the remove button at most one current row to
// act on.
QWidget *ProjectForm::buildVocabularyGroup(QWidget *parent)
{
    auto *group = new QGroupBox(QStringLiteral("Vocabulary"), parent);
    auto *layout = new QVBoxLayout(group);
    table = new QTableWidget(0, 3, group);
    table->setObjectName(QStringLiteral("vocabulary"));
    table->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Type")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setVisible(false);
    table->setMinimumHeight(180);
    addClass = button("addClass", "Add class", group);
    removeClass = button("removeClass", "Remove class", group);
    kovaPreset = button("kovaPreset", "KOVA demo", group);
    kovaPreset->setToolTip(QStringLiteral("Load the vocabulary of the supplied KOVA demo model."));
    // The buttons sit above the table so that they stay in view on small screens.
    auto *buttons = row({addClass, removeClass, kovaPreset});
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(table);
    return group;
}

// Paths are written under their bare keys with trimmed text, next to the trimmed name and the
// classes read back from the table. The object carries no training options; callers add those.
QJsonObject ProjectForm::project() const
{
    QJsonObject pathObject;
    for (auto it = paths.constBegin(); it != paths.constEnd(); ++it)
        pathObject.insert(it.key(), it.value()->text().trimmed());
    return QJsonObject{{QStringLiteral("schema"), kProjectSchema},
                       {QStringLiteral("name"), projectName->text().trimmed()},
                       {QStringLiteral("paths"), pathObject},
                       {QStringLiteral("classes"), classRecordsToJson(vocabulary())}};
}

// A key missing from the stored paths reads as an empty string, so its edit is cleared. Stored
// keys with no edit are ignored. Every setText fires edited through reportEdits.
void ProjectForm::showProject(const QJsonObject &project)
{
    projectName->setText(project.value(QLatin1String("name")).toString());
    const QJsonObject stored = project.value(QLatin1String("paths")).toObject();
    for (auto it = paths.constBegin(); it != paths.constEnd(); ++it)
        it.value()->setText(stored.value(it.key()).toString());
    setVocabulary(classRecordsFromJson(project.value(QLatin1String("classes")).toArray()));
}

// m_addingRow stays set while the row is assembled, because setItem emits itemChanged and
// vocabulary() would otherwise read a row whose type cell has no combo box yet. The row is
// reported once, at the end.
void ProjectForm::addVocabularyRow(const QString &name, snx::ClassType type, const QString &id)
{
    const int rowIndex = table->rowCount();
    m_addingRow = true;
    table->insertRow(rowIndex);
    auto *idItem = new QTableWidgetItem(id.isEmpty() ? newClassId() : id);
    idItem->setFlags(idItem->flags() & ~Qt::ItemIsEditable);
    table->setItem(rowIndex, IdColumn, idItem);
    table->setItem(rowIndex, NameColumn, new QTableWidgetItem(name));
    auto *typeBox = new QComboBox(table);
    for (const snx::ClassType each : classTypes())
        typeBox->addItem(classTypeString(each));
    // A type absent from classTypes() gives index -1, which leaves the combo box with no current
    // item.
    typeBox->setCurrentIndex(classTypes().indexOf(type));
    table->setCellWidget(rowIndex, TypeColumn, typeBox);
    // The combo box is the context, so this connection ends when its row's widget is deleted.
    QObject::connect(typeBox, &QComboBox::currentTextChanged, typeBox, [this] { notifyEdited(); });
    m_addingRow = false;
    notifyEdited();
}

// Expects every row to have been built by addVocabularyRow. The type is the classTypes() entry at
// the combo box's index, so the box's items must stay in classTypes() order. An index of -1 reads
// as a default-constructed ClassType.
QVector<ClassRecord> ProjectForm::vocabulary() const
{
    QVector<ClassRecord> records;
    for (int r = 0; r < table->rowCount(); ++r) {
        const auto *typeBox = qobject_cast<const QComboBox *>(table->cellWidget(r, TypeColumn));
        records << ClassRecord{table->item(r, IdColumn)->text(), table->item(r, NameColumn)->text().trimmed(),
                               classTypes().value(typeBox->currentIndex())};
    }
    return records;
}

// Clearing emits rowsRemoved when rows existed, and each added row then notifies once. Loading 3
// records into a non-empty table therefore reports 4 edits.
void ProjectForm::setVocabulary(const QVector<ClassRecord> &records)
{
    table->setRowCount(0);
    for (const ClassRecord &record : records)
        addVocabularyRow(record.name, record.type, record.id);
}

// Texts are returned untrimmed, unlike project().
PathFields ProjectForm::pathFields() const
{
    PathFields fields;
    for (auto it = paths.constBegin(); it != paths.constEnd(); ++it)
        fields.insert(it.key(), it.value()->text());
    return fields;
}

// A key that fields lacks sets its edit to an empty string.
void ProjectForm::setPathFields(const PathFields &fields)
{
    for (auto it = paths.constBegin(); it != paths.constEnd(); ++it)
        it.value()->setText(fields.value(it.key()));
}
