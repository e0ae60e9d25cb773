/*
 * Builds the augmentation tab's controls into the given content widget and drives its preview and
 * playback. preview checks a list of refusals, rescans and verifies the saved dataset, then builds
 * a preview whose feature maps and clips the tab keeps together with the project file it came
 * from. play uses that preview only while the same project is open and the dataset-edit conditions
 * allow it. A project switch discards the preview. Generation does not happen here: the button
 * only emits prepareRequested with the current settings and the status label.
 */
#include "features/ui/AugmentationTab.h"

#include "analysis/ui/MelPlot.h"
#include "audio/ui/ClipSaving.h"
#include "common/ui/Prompter.h"
#include "dataset/DatasetEditGate.h"
#include "dataset/ui/IndexRefresh.h"
#include "workbench/Workbench.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString kPreviewTitle = QStringLiteral("Augmentation preview");
const QString kNoPreview = QStringLiteral("No preview");

// Every setting spins from 0 up to maximum, so no negative gain, shift, speed, SNR or seed can be
// entered.
QSpinBox *setting(const char *name, int maximum, int value, const char *toolTip, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(0, maximum);
    box->setValue(value);
    box->setToolTip(QString::fromLatin1(toolTip));
    return box;
}

QPushButton *button(const char *name, const char *text, const char *toolTip, QWidget *parent)
{
    auto *b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromLatin1(toolTip));
    return b;
}

// A feature map in a group box titled after it.
MelPlot *featureMap(const char *name, const char *title, QWidget *parent, QHBoxLayout *row)
{
    auto *group = new QGroupBox(QString::fromLatin1(title), parent);
    auto *layout = new QVBoxLayout(group);
    auto *plot = new MelPlot(group);
    plot->setObjectName(QString::fromLatin1(name));
    plot->setMinimumHeight(220);
    layout->addWidget(plot);
    // Stretch factor 1 on each group makes the original and augmented maps share the row's width
    // equally.
    row->addWidget(group, 1);
    return plot;
}

} // namespace

AugmentationTab::AugmentationTab(Workbench &workbench, Prompter &prompter, QWidget *content)
    : m_workbench(workbench), m_prompter(prompter), m_content(content)
{
    // The controls must exist before connectControls and clearPreview, which dereference the
    // widget pointers; clearPreview then starts both play buttons disabled.
    buildControls(content);
    connectControls();
    clearPreview();
}

void AugmentationTab::buildControls(QWidget *content)
{
    auto *intro = new QLabel(QStringLiteral("TRAIN only. Original recordings are preserved; VALIDATION and TEST remain "
                                            "original. Preview automatically loads the dataset. Optionally select a "
                                            "TRAIN sample in Dataset."),
                             content);
    intro->setObjectName(QStringLiteral("augIntro"));
    intro->setWordWrap(true);
    m_copies = setting("augCopies", 10, 2, "Number of additional variants per original; 0 exports only originals.", content);
    // The seed tops out at the largest int and never goes negative, so its later conversion to
    // quint32 keeps the value.
    m_seed = setting("augSeed", 2147483647, 12345, "Reproducible random seed.", content);
    m_gain = setting("augGain", 24, 6, "Uniform random gain in this range.", content);
    m_shift = setting("augShift", 500, 80, "Random time shift; samples outside the original clip are zero.", content);
    m_speed = setting("augSpeed", 20, 5, "Random playback speed around 1.0; changes pitch as well.", content);
    m_snr = setting("augSnr", 60, 20, "Target full-clip RMS SNR before clipping; only TRAIN background noise.", content);
    m_noise = new QCheckBox(QStringLiteral("Mix real TRAIN background (non-background samples only)"), content);
    m_noise->setObjectName(QStringLiteral("augNoise"));
    m_noise->setToolTip(QStringLiteral("Uses verified TRAIN background recordings of sufficient duration, never "
                                       "validation or test. Fails explicitly if unavailable."));
    // Three settings a row, so that the previews and "Prepare augmented features" stay in view.
    auto *form = new QGridLayout;
    const QList<QPair<QString, QWidget *>> settings{{QStringLiteral("Variants / TRAIN sample"), m_copies},
                                                    {QStringLiteral("Seed"), m_seed},
                                                    {QStringLiteral("Gain +/- dB"), m_gain},
                                                    {QStringLiteral("Shift +/- ms"), m_shift},
                                                    {QStringLiteral("Speed +/- %"), m_speed},
                                                    {QStringLiteral("Noise SNR dB"), m_snr}};
    for (int i = 0; i < settings.size(); ++i) {
        auto *name = new QLabel(settings[i].first, content);
        name->setBuddy(settings[i].second);
        // Settings fill a grid of label/box column pairs, three per row: index 4 (Speed) lands in
        // row 1, with its label in column 2 and its box in column 3.
        form->addWidget(name, i / 3, (i % 3) * 2);
        form->addWidget(settings[i].second, i / 3, (i % 3) * 2 + 1, Qt::AlignLeft);
    }
    // The checkbox takes the whole third row, across all six columns.
    form->addWidget(m_noise, 2, 0, 1, 6);
    // Stretching only the last column keeps the boxes at their natural width and pushes spare
    // space to the right.
    form->setColumnStretch(5, 1);
    form->setHorizontalSpacing(12);

    m_previewButton = button("augPreview", "Preview selected TRAIN sample",
                             "Automatically refresh and verify the dataset. Preview variant 1 of the selected TRAIN "
                             "row, or the first TRAIN sample if none is selected.",
                             content);
    m_playOriginal = button("augPlayOriginal", "Play original", "Listen to original mono channel.", content);
    m_playVariant = button("augPlayVariant", "Play variant", "Listen to transformed mono PCM.", content);
    m_stop = button("augStop", "Stop playback", "Stop current playback.", content);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_previewButton, m_playOriginal, m_playVariant, m_stop})
        buttons->addWidget(b);
    buttons->addStretch();
    m_info = new QLabel(kNoPreview, content);
    m_info->setObjectName(QStringLiteral("augInfo"));
    m_info->setWordWrap(true);
    m_info->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *maps = new QHBoxLayout;
    m_originalPlot = featureMap("augOrigPlot", "Original Log-Mel", content, maps);
    m_variantPlot = featureMap("augVariantPlot", "Augmented Log-Mel", content, maps);

    m_generate = button("augGenerate", "Prepare augmented features",
                        "Create a new cache run with original tensors plus TRAIN variants; no WAV changes.", content);
    m_status = new QLabel(content);
    m_status->setObjectName(QStringLiteral("augStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *generateRow = new QHBoxLayout;
    generateRow->addWidget(m_generate);
    generateRow->addWidget(m_status, 1);

    // Precondition: content already has a QVBoxLayout, which the static_cast assumes.
    auto *layout = static_cast<QVBoxLayout *>(content->layout());
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(m_info);
    // Only the maps row stretches, so extra height goes to the feature plots.
    layout->addLayout(maps, 1);
    layout->addLayout(generateRow);
}

void AugmentationTab::connectControls()
{
    connect(m_previewButton, &QPushButton::clicked, this, &AugmentationTab::preview);
    connect(m_playOriginal, &QPushButton::clicked, this, [this] { play(false); });
    connect(m_playVariant, &QPushButton::clicked, this, [this] { play(true); });
    connect(m_stop, &QPushButton::clicked, this, &AugmentationTab::stopPlayback);
    connect(m_generate, &QPushButton::clicked, this, &AugmentationTab::generate);
    const ProjectSession &project = m_workbench.project();
    // clearPreview leaves m_info alone, so the project handlers also reset its text; the old
    // preview belonged to the previous project.
    const auto projectChanged = [this] {
        clearPreview();
        m_info->setText(kNoPreview);
    };
    connect(&project, &ProjectSession::newProjectStarted, this, projectChanged);
    connect(&project, &ProjectSession::projectOpened, this, projectChanged);
}

AugmentationSettings AugmentationTab::settings() const
{
    AugmentationSettings s;
    s.copies = m_copies->value();
    s.seed = quint32(m_seed->value());
    s.gainDb = m_gain->value();
    s.shiftMs = m_shift->value();
    s.speedPercent = m_speed->value();
    s.snrDb = m_snr->value();
    s.mixBackground = m_noise->isChecked();
    return s;
}

void AugmentationTab::clearPreview()
{
    m_preview.reset();
    m_previewProject.clear();
    m_originalPlot->setResult(nullptr);
    m_variantPlot->setResult(nullptr);
    m_playOriginal->setEnabled(false);
    m_playVariant->setEnabled(false);
}

QString AugmentationTab::previewRefusal() const
{
    const BusyFlags &busy = m_workbench.busy();
    AudioStation &audio = m_workbench.audio();
    const ProjectSession &project = m_workbench.project();
    // Checks run in a fixed order and the first match is returned, so the user sees one reason at
    // a time; an empty string means the preview may proceed.
    if (busy.datasetOperation || m_workbench.dataset().refreshing())
        return QStringLiteral("Dataset operation in progress. Finish or cancel it first.");
    if (busy.diagnosticsProcess)
        return QStringLiteral("A training process is running. Stop it first.");
    if (busy.guidedRecording())
        return QStringLiteral("Finish or discard the pending guided recording first.");
    if (audio.isClipRecording())
        return QStringLiteral("Stop WAV recording first.");
    if (audio.isPlaying())
        return QStringLiteral("Stop audio playback first.");
    if (project.isModified())
        return QStringLiteral("Project has unsaved changes. Save the project first.");
    if (project.filePath().isEmpty())
        return QStringLiteral("Open or save a project first.");
    // The dataset path comes from the saved project, not the edited one, and must be absolute and
    // an existing directory.
    const QString datasetDir = project.saved().path(QStringLiteral("dataset"));
    if (!QDir::isAbsolutePath(datasetDir) || !QFileInfo(datasetDir).isDir())
        return QStringLiteral("Dataset directory is missing or not absolute: ") + datasetDir;
    return QString();
}

void AugmentationTab::preview()
{
    // Clearing first means any refusal or failure below leaves no stale maps and both play buttons
    // disabled.
    clearPreview();
    m_info->setText(QStringLiteral("Checking TRAIN split..."));
    const QString refusal = previewRefusal();
    if (!refusal.isEmpty()) {
        m_info->setText(kNoPreview);
        warn(refusal);
        return;
    }
    const Project &project = m_workbench.project().saved();
    const QString datasetDir = project.path(QStringLiteral("dataset"));
    const DatasetIndex &index = m_workbench.dataset();
    // The selected sample is used only when the index was built from the saved dataset directory,
    // and it is read before the rescan below.
    const QString selected = index.indexDatasetDir() == datasetDir ? m_workbench.selectedDatasetSample() : QString();
    verifySavedDataset(m_workbench, m_content);
    // The split status is computed after the verifying rescan, so it reflects the freshly verified
    // records.
    const SplitStatus status =
        updateSplitStatus(index.indexDatasetDir(), project.classes, index.records(), index.fullVerificationDone());
    QString error;
    m_preview = makeAugmentationPreview(index, status, project.classes, selected, settings(), &error);
    if (!m_preview) {
        m_info->setText(kNoPreview);
        warn(error);
        return;
    }
    // Recording the project file lets play ignore a preview made for a project that is no longer
    // open.
    m_previewProject = m_workbench.project().filePath();
    m_originalPlot->setResult(m_preview->originalFeature);
    m_variantPlot->setResult(m_preview->variantFeature);
    m_playOriginal->setEnabled(true);
    m_playVariant->setEnabled(true);
    m_info->setText(m_preview->info);
}

void AugmentationTab::play(bool variant)
{
    const BusyFlags &busy = m_workbench.busy();
    AudioStation &audio = m_workbench.audio();
    const Project &project = m_workbench.project().saved();
    // The conditions a dataset edit is checked against are gathered here and passed to
    // canEditDataset; any non-empty refusal stops playback with a warning.
    DatasetEditConditions conditions;
    conditions.scanRunning = m_workbench.dataset().refreshing() || busy.datasetOperation;
    conditions.guidedRecordingIdle = !busy.guidedRecording();
    conditions.clipRecordingOrPlayback = audio.isClipRecording() || audio.isPlaying();
    conditions.projectSavedAndClean = m_workbench.project().isProjectSavedAndClean();
    conditions.indexDatasetDir = m_workbench.dataset().indexDatasetDir();
    conditions.savedDatasetDir = project.path(QStringLiteral("dataset"));
    const QString refusal = canEditDataset(conditions);
    if (!refusal.isEmpty()) {
        warn(refusal);
        return;
    }
    // A missing preview, or one from another project, is ignored silently, with no warning.
    if (!m_preview || m_previewProject != m_workbench.project().filePath())
        return;
    // settleUnsavedClip may prompt about the clip currently held; a false return abandons playback
    // before holdClip runs.
    if (!settleUnsavedClip(m_workbench, m_prompter, m_content))
        return;
    // The chosen clip is copied into a local, labelled for the audio station and then started; a
    // start error is shown under the playback title.
    const PcmClip clip = variant ? m_preview->variant : m_preview->original;
    audio.holdClip(clip, variant ? QStringLiteral("Augmentation preview (synthetic)")
                                 : QStringLiteral("Augmentation original (channel 1)"));
    const PlaybackStart start = audio.startPlayback(clip);
    if (!start.error.isEmpty())
        m_prompter.warning(m_content, QString::fromLatin1(kPlaybackTitle), start.error);
}

void AugmentationTab::stopPlayback()
{
    // Stopping is skipped when nothing is playing, so the stop message is issued only for a real
    // playback.
    if (m_workbench.audio().isPlaying())
        m_workbench.audio().stopPlayback(QStringLiteral("Augmentation playback stopped"));
}

void AugmentationTab::generate()
{
    // Passing m_status lets whoever handles the signal report the outcome in this tab.
    emit prepareRequested(settings(), m_status);
}

void AugmentationTab::warn(const QString &text)
{
    // All preview warnings share one dialog title.
    m_prompter.warning(m_content, kPreviewTitle, text);
}
