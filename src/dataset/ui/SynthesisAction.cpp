/*
 * Runs the Synthesize samples... flow. It shows the synthesis dialog, whose Preview button
 * synthesizes and plays one take through the audio port. It then plans the run from the dialog's
 * request and runs it under the dataset-operation activity with a cancellable progress dialog.
 * Finally it turns the outcome into a report. A refusal at planning or running shows a warning and
 * returns an empty report.
 */
#include "dataset/ui/SynthesisAction.h"

#include "audio/AudioPort.h"
#include "common/CountText.h"
#include "common/ui/Prompter.h"
#include "dataset/ui/DatasetProgressDialog.h"
#include "dataset/ui/SynthesisDialog.h"
#include "synthesis/SpeakerTakes.h"
#include "synthesis/SynthesisRun.h"
#include "workbench/Workbench.h"

#include <QApplication>

namespace {

// Adapts the synthesis observer to the progress dialog. The step text is ignored, and the dialog's
// answer is passed back, so Cancel stops the run.
class ProgressObserver : public SynthesisObserver
{
public:
    explicit ProgressObserver(DatasetProgressDialog &dialog) : m_dialog(dialog) {}
    bool progress(int done, int total, const QString &) override { return m_dialog.report(done, total); }

private:
    DatasetProgressDialog &m_dialog;
};

// Works on a copy of the request in which every class gets 0 takes except classIndex, which gets
// 1, and only the one voice is kept. For example, takes 4,4,4 with classIndex 1 become 0,1,0.
void preview(Prompter &prompter, QWidget *parent, AudioPort &audio, const SynthesisRequest &request, int classIndex,
             const VoiceChoice &voice)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SynthesisRequest one = request;
    for (int c = 0; c < one.classes.size(); ++c)
        one.classes[c].takes = c == classIndex ? 1 : 0;
    one.voices = {voice};
    SynthesisPlan plan = planSynthesis(one, detectVoices());
    SpeakerTakes take;
    if (plan.refusal.isEmpty())
        take = previewTake(one, plan, classIndex, voice);
    // The cursor is restored before any warning is shown, so message boxes never appear under the
    // wait cursor.
    QApplication::restoreOverrideCursor();
    // A plan refusal takes priority over the take's error. With neither, an empty take list still
    // produces "Nothing to preview."
    const QString problem = !plan.refusal.isEmpty() ? plan.refusal : take.error;
    if (!problem.isEmpty() || take.takes.isEmpty()) {
        prompter.warning(parent, kSynthesisTitle, problem.isEmpty() ? QStringLiteral("Nothing to preview.") : problem);
        return;
    }
    // Plays the first take as 16 kHz mono PCM. Anything passed to the playback callback later is
    // dropped; only an immediate start error is shown.
    const PlaybackStart start = audio.startPlayback(PcmClip{16000, 1, take.takes.front().pcm}, [](const QString &) {});
    if (!start.error.isEmpty())
        prompter.warning(parent, QString::fromLatin1(kPlaybackTitle), start.error);
}

// Builds one line per written sample: id, class, role and speaker, separated by two spaces.
QString writtenList(const SynthesisOutcome &outcome)
{
    QStringList lines;
    for (const SynthesizedSample &sample : outcome.written)
        lines << QStringLiteral("%1  %2  %3  %4").arg(sample.sampleId, sample.className, sample.role, sample.speaker);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

SynthesisReport synthesizeIntoDataset(Workbench &workbench, Prompter &prompter, QWidget *parent, AudioPort &audio)
{
    const QVector<EngineVoices> engines = detectVoices();
    SynthesisDialog dialog(workbench.project().saved().classes, engines, parent);
    // The request is rebuilt on every Preview click, so it reflects what the dialog currently
    // shows, and the dataset directory, which the dialog does not set, is filled in. The dialog is
    // the connection's context, so the handler goes away with the dialog.
    QObject::connect(&dialog, &SynthesisDialog::previewRequested, &dialog, [&](int classIndex, const VoiceChoice &voice) {
        SynthesisRequest request = dialog.request();
        request.datasetDir = workbench.dataset().indexDatasetDir();
        preview(prompter, &dialog, audio, request, classIndex, voice);
    });
    if (!prompter.runDialog(dialog))
        return {};
    SynthesisRequest request = dialog.request();
    request.datasetDir = workbench.dataset().indexDatasetDir();
    // Only the real run records whether the project is saved and clean; the preview request leaves
    // this unset.
    request.projectSaved = workbench.project().isProjectSavedAndClean();
    const SynthesisPlan plan = planSynthesis(request, engines);
    if (!plan.refusal.isEmpty()) {
        prompter.warning(parent, kSynthesisTitle, plan.refusal);
        return {};
    }
    SynthesisOutcome outcome;
    {
        const ActivityToken pass = workbench.activities().tryBegin(Activity::DatasetOperation);
        if (!pass) {
            prompter.warning(parent, kSynthesisTitle, pass.refusal());
            return {};
        }
        DatasetProgressDialog progress(parent, QStringLiteral("Synthesizing samples..."), plan.total());
        ProgressObserver observer(progress);
        outcome = runSynthesis(request, plan, observer);
    }
    if (!outcome.refusal.isEmpty()) {
        prompter.warning(parent, kSynthesisTitle, outcome.refusal);
        return {};
    }
    // The planned total and the speaker count are worded through countText, in singular or plural.
    // The written count is a bare number.
    const QString summary = QStringLiteral("Wrote %1 of %2 from %3.")
                                .arg(outcome.written.size())
                                .arg(countText(plan.total(), QStringLiteral("synthesized sample"), QStringLiteral("synthesized samples")),
                                     countText(plan.speakers.size(), QStringLiteral("speaker"), QStringLiteral("speakers")));
    QString text = outcome.stopReason.isEmpty() ? summary : summary + QStringLiteral("\nStopped: ") + outcome.stopReason;
    if (!plan.nearMissBy().isEmpty())
        text += QStringLiteral("\nNear-miss words chosen by ") + plan.nearMissBy() + QLatin1Char('.');
    if (outcome.unsaid.size() == 1)
        text += QStringLiteral("\n1 unknown word a voice could not say was replaced by another word.");
    else if (!outcome.unsaid.isEmpty())
        text += QStringLiteral("\n%1 unknown words the voices could not say were replaced by other words.").arg(outcome.unsaid.size());
    // The log line is the summary only when at least one sample was written. The message adds the
    // stop reason and the near-miss and replaced-word notes, and the details list every written
    // sample.
    return {outcome.written.isEmpty() ? QString() : summary, text, writtenList(outcome)};
}
