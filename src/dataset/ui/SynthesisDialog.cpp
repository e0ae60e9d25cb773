/*
 * Collects a SynthesisRequest from several groups of controls: a table of the vocabulary classes
 * with editable text, language and takes; background-kind check boxes; a tree of the voices each
 * engine offers; and options for takes, speaker profiles, variation, UNKNOWN words, the role
 * spread and the seed. request() reads the whole widget state again on every call. updateCount
 * calls it after each connected change to show the sample count and the time estimate. Table rows
 * and the preview class combo both follow the vocabulary's order, so a row index is a class index.
 * Preview only emits previewRequested, and the caller synthesizes and plays the take.
 */
#include "dataset/ui/SynthesisDialog.h"

#include "common/CountText.h"
#include "synthesis/BackgroundKinds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The class table's column indices. Their order must match the header labels set in buildClasses.
enum Column { kClassColumn, kTypeColumn, kTextColumn, kLanguageColumn, kTakesColumn };

template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The range is set before the value, so a value above QSpinBox's initial maximum of 99 is not
// clamped. For example, the takes box allows up to 1000.
QSpinBox *spin(const char *name, int low, int high, int value)
{
    auto *box = named(new QSpinBox, name);
    box->setRange(low, high);
    box->setValue(value);
    return box;
}

// Under 90 seconds the estimate is shown in seconds, rounded and never below 1, so 0.3 s shows as
// "1 s". From 90 seconds on it is shown in minutes, rounded half away from zero, so 150 s becomes
// 2.5 and shows as "3 min".
QString estimateText(int samples, int speakers, double seconds)
{
    if (samples == 0)
        return QStringLiteral("No samples yet: choose voices and takes.");
    const QString time = seconds < 90 ? QStringLiteral("%1 s").arg(std::max(1.0, std::round(seconds)))
                                       : QStringLiteral("%1 min").arg(std::round(seconds / 60.0));
    return QStringLiteral("%1 from %2, about %3")
        .arg(countText(samples, QStringLiteral("sample"), QStringLiteral("samples")),
             countText(speakers, QStringLiteral("speaker"), QStringLiteral("speakers")), time);
}

} // namespace

SynthesisDialog::SynthesisDialog(const QVector<ClassRecord> &vocabulary, const QVector<EngineVoices> &engines, QWidget *parent)
    : QDialog(parent), m_vocabulary(vocabulary)
{
    setObjectName(QStringLiteral("synthDialog"));
    setWindowTitle(kSynthesisTitle);
    auto *layout = new QVBoxLayout(this);
    // buildClasses and buildVoices create m_classes and m_voices, which must exist before they are
    // added to the layout and before the signal connections at the end.
    buildClasses(this);
    layout->addWidget(new QLabel(QStringLiteral("Classes: the text each command's voices say, the language (UNKNOWN: "
                                                "words of its word list, none close to a command)"), this));
    layout->addWidget(m_classes);
    // Five kinds a row, so the dialog stays narrower than a laptop screen as kinds are added.
    constexpr int kKindsPerRow = 5;
    auto *kinds = new QGridLayout;
    kinds->addWidget(new QLabel(QStringLiteral("Background kinds:"), this), 0, 0);
    // When the vocabulary has no UNKNOWN-type class, the speech-made background kinds and the
    // three UNKNOWN-word options are disabled.
    const bool unknownClass = std::any_of(vocabulary.begin(), vocabulary.end(),
                                          [](const ClassRecord &entry) { return entry.type == snx::ClassType::Unknown; });
    for (const BackgroundKind &kind : backgroundKinds()) {
        auto *box = new QCheckBox(kind.label, this);
        box->setObjectName(QStringLiteral("synthKind_") + kind.id);
        // A kind made of speech takes its words from an unknown-type class: off until ticked.
        box->setChecked(!kind.madeOfSpeech());
        box->setEnabled(unknownClass || !kind.madeOfSpeech());
        // The kind id is stored as a property so request() can read the id back instead of the
        // label.
        box->setProperty("kind", kind.id);
        connect(box, &QCheckBox::toggled, this, &SynthesisDialog::updateCount);
        // Kind number n goes to grid row n/5 and column 1 + n%5, because column 0 of row 0 holds
        // the caption. For example, the seventh kind (n = 6) lands in row 1, column 2.
        kinds->addWidget(box, int(m_kinds.size()) / kKindsPerRow, 1 + int(m_kinds.size()) % kKindsPerRow);
        m_kinds << box;
    }
    // Stretching the column after the last kind column keeps the boxes packed to the left.
    kinds->setColumnStretch(kKindsPerRow + 1, 1);
    layout->addLayout(kinds);
    buildVoices(engines);
    layout->addWidget(new QLabel(QStringLiteral("Voices found on this machine:"), this));
    layout->addWidget(m_voices, 1);

    auto *form = new QFormLayout;
    // The default of 4 takes matches the "4" that buildClasses puts in every row's Takes cell.
    m_takes = spin("synthTakes", 0, 1000, 4);
    m_profiles = spin("synthProfiles", 1, 20, 1);
    m_variation = named(new QCheckBox(QStringLiteral("Vary tempo, pitch, formants, room and noise per take")), "synthVariation");
    m_variation->setChecked(true);
    form->addRow(QStringLiteral("Takes per speaker and class"), m_takes);
    form->addRow(QStringLiteral("Speaker profiles per voice"), m_profiles);
    form->addRow(QString(), m_variation);
    m_otherSpeech = named(new QCheckBox(QStringLiteral("Other speech: UNKNOWN also says words of every installed word list, "
                                                       "in every language espeak-ng speaks")), "synthOtherSpeech");
    m_otherSpeech->setEnabled(unknownClass);
    m_nearMiss = named(new QCheckBox(QStringLiteral("Near-miss words: a quarter of the UNKNOWN takes say words that sound "
                                                    "close to a command (may teach the model to reject a careless command)")),
                       "synthNearMiss");
    m_nearMiss->setEnabled(unknownClass);
    form->addRow(QStringLiteral("UNKNOWN words"), m_otherSpeech);
    form->addRow(QString(), m_nearMiss);
    m_humanSpeech = named(new QCheckBox(QStringLiteral("Human speech: installed recordings of people (klettres-data, "
                                                       "gcin-voice, asterisk sounds) speak UNKNOWN takes")),
                          "synthHumanSpeech");
    m_humanSpeech->setEnabled(unknownClass);
    connect(m_humanSpeech, &QCheckBox::toggled, this, &SynthesisDialog::updateCount);
    form->addRow(QString(), m_humanSpeech);
    auto *spread = new QHBoxLayout;
    // These are parallel arrays indexed by role, in TRAIN, VALIDATION, TEST order, with defaults
    // 70/15/15. request() copies m_spread into request.spread in the same order.
    const char *spreadNames[] = {"synthTrainPct", "synthValPct", "synthTestPct"};
    const int spreadDefaults[] = {70, 15, 15};
    const char *spreadLabels[] = {"TRAIN %", "VALIDATION %", "TEST %"};
    for (int role = 0; role < 3; ++role) {
        m_spread[role] = spin(spreadNames[role], 0, 100, spreadDefaults[role]);
        spread->addWidget(new QLabel(QLatin1String(spreadLabels[role]), this));
        spread->addWidget(m_spread[role]);
    }
    m_disjoint = named(new QCheckBox(QStringLiteral("Disjoint voices per role")), "synthDisjoint");
    m_disjoint->setChecked(true);
    spread->addWidget(m_disjoint);
    spread->addStretch(1);
    form->addRow(QStringLiteral("Voices per role"), spread);
    // The seed box never goes negative, so the cast to quint64 in request() keeps its value.
    m_seed = spin("synthSeed", 0, 2147483647, 1);
    form->addRow(QStringLiteral("Seed"), m_seed);
    auto *preview = new QHBoxLayout;
    m_previewClass = named(new QComboBox, "synthPreviewClass");
    for (const ClassRecord &entry : vocabulary)
        m_previewClass->addItem(entry.name);
    m_previewVoice = named(new QComboBox, "synthPreviewVoice");
    for (const EngineVoices &engine : engines)
        for (const QString &voice : engine.voices)
            m_previewVoice->addItem(engine.engine.id + QLatin1Char(':') + voice);
    auto *play = named(new QPushButton(QStringLiteral("Preview")), "synthPreview");
    connect(play, &QPushButton::clicked, this, &SynthesisDialog::requestPreview);
    preview->addWidget(m_previewClass);
    preview->addWidget(m_previewVoice, 1);
    preview->addWidget(play);
    form->addRow(QStringLiteral("Preview one take"), preview);
    layout->addLayout(form);
    m_count = named(new QLabel(this), "synthCount");
    layout->addWidget(m_count);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Synthesize"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("synthStart"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    for (QSpinBox *box : {m_takes, m_profiles})
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, &SynthesisDialog::updateCount);
    // Changing the global takes box rewrites every row's Takes cell. Each rewritten cell also
    // fires cellChanged, so the count is recomputed once per row as well.
    connect(m_takes, QOverload<int>::of(&QSpinBox::valueChanged), this, &SynthesisDialog::setAllTakes);
    connect(m_classes, &QTableWidget::cellChanged, this, &SynthesisDialog::updateCount);
    connect(m_voices, &QTreeWidget::itemChanged, this, &SynthesisDialog::updateCount);
    resize(820, 640);
    // Computes the count once before the dialog is shown, since no change signal has fired yet.
    updateCount();
}

// Builds one row per vocabulary class. Class and Type are read-only. Text is editable only for
// commands, defaulting to the lowercased name, while other types show a fixed placeholder.
// Language is empty and read-only for background classes and defaults to an editable "en"
// otherwise. Takes is editable and starts at 4.
void SynthesisDialog::buildClasses(QWidget *page)
{
    m_classes = named(new QTableWidget(int(m_vocabulary.size()), 5, page), "synthClasses");
    m_classes->setHorizontalHeaderLabels({QStringLiteral("Class"), QStringLiteral("Type"), QStringLiteral("Text to speak"),
                                          QStringLiteral("Language"), QStringLiteral("Takes")});
    m_classes->verticalHeader()->hide();
    for (int row = 0; row < m_vocabulary.size(); ++row) {
        const ClassRecord &entry = m_vocabulary[row];
        const bool command = entry.type == snx::ClassType::Command;
        const bool background = entry.type == snx::ClassType::Background;
        auto fixed = [](const QString &text) {
            auto *item = new QTableWidgetItem(text);
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            return item;
        };
        m_classes->setItem(row, kClassColumn, fixed(entry.name));
        m_classes->setItem(row, kTypeColumn, fixed(classTypeString(entry.type)));
        m_classes->setItem(row, kTextColumn, command ? new QTableWidgetItem(entry.name.toLower())
                                                     : fixed(background ? QStringLiteral("(background kinds)")
                                                                        : QStringLiteral("(words of the word list)")));
        m_classes->setItem(row, kLanguageColumn, background ? fixed(QString()) : new QTableWidgetItem(QStringLiteral("en")));
        m_classes->setItem(row, kTakesColumn, new QTableWidgetItem(QStringLiteral("4")));
    }
    // Only the text column stretches, taking the width the other columns leave.
    m_classes->horizontalHeader()->setSectionResizeMode(kTextColumn, QHeaderView::Stretch);
}

// Each engine becomes a top-level item holding the engine id in UserRole. Its voices are
// unchecked, checkable children holding the voice name in UserRole, which request() and
// setVoiceChecked read instead of the display text. An engine that is not installed is labelled
// missing. Only the espeak-ng group starts collapsed.
void SynthesisDialog::buildVoices(const QVector<EngineVoices> &engines)
{
    m_voices = named(new QTreeWidget(this), "synthVoices");
    m_voices->setHeaderHidden(true);
    for (const EngineVoices &engine : engines) {
        auto *group = new QTreeWidgetItem(m_voices);
        group->setText(0, engine.installed ? QStringLiteral("%1 (%2 voices)").arg(engine.engine.id).arg(engine.voices.size())
                                           : QStringLiteral("%1: missing (Debian package %2)").arg(engine.engine.id, engine.engine.package));
        group->setData(0, Qt::UserRole, engine.engine.id);
        for (const QString &voice : engine.voices) {
            auto *item = new QTreeWidgetItem(group);
            item->setText(0, voice);
            item->setData(0, Qt::UserRole, voice);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
        }
        group->setExpanded(engine.engine.id != QLatin1String("espeak-ng"));
    }
}

bool SynthesisDialog::setVoiceChecked(const QString &engine, const QString &voice, bool checked)
{
    for (int g = 0; g < m_voices->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = m_voices->topLevelItem(g);
        // The engine test is part of the loop condition, so a group of another engine skips all
        // its children. The first matching voice is set and true is returned; false means no such
        // engine and voice pair exists.
        for (int v = 0; group->data(0, Qt::UserRole).toString() == engine && v < group->childCount(); ++v)
            if (group->child(v)->data(0, Qt::UserRole).toString() == voice) {
                group->child(v)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
                return true;
            }
    }
    return false;
}

void SynthesisDialog::setAllTakes(int takes)
{
    for (int row = 0; row < m_classes->rowCount(); ++row)
        m_classes->item(row, kTakesColumn)->setText(QString::number(takes));
}

SynthesisRequest SynthesisDialog::request() const
{
    SynthesisRequest request;
    // Non-command classes send empty text. The languages are split on commas with empty parts
    // dropped and then trimmed, so "en, de," becomes ["en", "de"]. Takes are read with toInt, so
    // text that is not a number counts as 0.
    for (int row = 0; row < m_vocabulary.size(); ++row) {
        const QString languages = m_classes->item(row, kLanguageColumn)->text();
        request.classes.append({m_vocabulary[row],
                                m_vocabulary[row].type == snx::ClassType::Command ? m_classes->item(row, kTextColumn)->text() : QString(),
                                languages.split(QLatin1Char(','), Qt::SkipEmptyParts), m_classes->item(row, kTakesColumn)->text().toInt()});
        for (QString &language : request.classes.back().languages)
            language = language.trimmed();
    }
    // The list is cleared first, so only the ticked kinds are sent, whatever the request held by
    // default.
    request.backgroundKinds.clear();
    for (const QCheckBox *box : m_kinds)
        if (box->isChecked())
            request.backgroundKinds << box->property("kind").toString();
    // Every checked voice becomes one VoiceChoice carrying its engine id, voice name and the
    // current profile count.
    for (int g = 0; g < m_voices->topLevelItemCount(); ++g) {
        const QTreeWidgetItem *group = m_voices->topLevelItem(g);
        for (int v = 0; v < group->childCount(); ++v)
            if (group->child(v)->checkState(0) == Qt::Checked)
                request.voices.append({group->data(0, Qt::UserRole).toString(), group->child(v)->data(0, Qt::UserRole).toString(),
                                       m_profiles->value(), -1});
    }
    request.variation = m_variation->isChecked();
    request.disjointVoices = m_disjoint->isChecked();
    request.otherSpeech = m_otherSpeech->isChecked();
    request.nearMiss = m_nearMiss->isChecked();
    request.humanSpeech = m_humanSpeech->isChecked();
    for (int role = 0; role < 3; ++role)
        request.spread[size_t(role)] = m_spread[role]->value();
    request.seed = quint64(m_seed->value());
    return request;
}

void SynthesisDialog::updateCount()
{
    const SynthesisRequest current = request();
    int speakers = 0;
    // Each checked voice contributes one speaker per profile. For example, 2 voices with 3
    // profiles each give 6 speakers.
    for (const VoiceChoice &voice : current.voices)
        speakers += voice.profiles;
    m_count->setText(estimateText(synthesisSampleCount(current), speakers, synthesisEstimateSeconds(current)));
}

void SynthesisDialog::requestPreview()
{
    VoiceChoice voice;
    // Emits only when a class is selected, since the combo's index is -1 when it is empty, and
    // only when the voice text parses.
    if (m_previewClass->currentIndex() >= 0 && parseVoiceChoice(m_previewVoice->currentText(), &voice))
        emit previewRequested(m_previewClass->currentIndex(), voice);
}
