/*
 * Decides whether the main window may close by running checks in a fixed order. The first check
 * that refuses returns false and keeps the window open. A voice capture, automatic training or a
 * diagnostics process refuses with a message, and a dataset operation refuses silently. Any live
 * test is asked to end before the diagnostics check, even if a later check then refuses. Playback
 * and the clip are stopped before the user is offered to save the modified project and then the
 * unsaved clip.
 */
#include "app/CloseGuards.h"

#include "audio/ui/RecordingTab.h"
#include "common/ui/Prompter.h"
#include "workbench/Workbench.h"

bool closeAllowed(QWidget *window, Workbench &workbench, Prompter &prompter, RecordingTab &recording)
{
    const BusyFlags busy = workbench.busy();
    if (busy.voiceCapture) {
        prompter.information(window, QStringLiteral("Voice Analysis"),
                             QStringLiteral("Finish or cancel the voice recording before closing."));
        return false;
    }
    if (busy.automaticTraining) {
        prompter.information(window, QStringLiteral("Training"),
                             QStringLiteral("Stop automatic training before closing."));
        return false;
    }
    ActivityCoordinator &activities = workbench.activities();
    activities.requestEnd(Activity::LiveTest);
    if (busy.diagnosticsProcess) {
        prompter.information(window, QStringLiteral("Training diagnostic"),
                             QStringLiteral("Stop the running process in Training before closing."));
        return false;
    }
    if (busy.datasetOperation)
        return false;
    if (busy.guidedRecording()) {
        // Any answer other than Yes keeps the pending guided sample and the window.
        if (prompter.question(window, QStringLiteral("Guided recording"),
                              QStringLiteral("Discard the pending guided sample and close?"))
            != QMessageBox::Yes)
            return false;
        activities.requestEnd(Activity::GuidedRecording);
    }
    AudioStation &audio = workbench.audio();
    const QString forClose = QStringLiteral("Stopped for close");
    // These stop even if the user cancels one of the save prompts below.
    audio.stopPlayback(forClose);
    audio.finishClip(forClose);
    const auto saveDiscardCancel = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    if (workbench.project().isModified()) {
        const auto answer = prompter.message(window, QMessageBox::Warning, QStringLiteral("Project"),
                                             QStringLiteral("Unsaved changes"), saveDiscardCancel,
                                             QMessageBox::Save);
        // A failed save counts as a refusal, so no unsaved work is lost by closing.
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !workbench.project().saveEdited()))
            return false;
    }
    if (audio.isClipUnsaved()) {
        const auto answer = prompter.message(window, QMessageBox::Warning, QStringLiteral("WAV"),
                                             QStringLiteral("The current recording has not been saved."),
                                             saveDiscardCancel, QMessageBox::Save);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !recording.saveClip()))
            return false;
    }
    return true;
}
