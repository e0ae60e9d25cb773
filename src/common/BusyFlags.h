#pragma once

// Where a guided recording stands: nothing pending, counting down, capturing, or waiting for Accept/Reject.
enum class GuidedPhase { Idle, Countdown, Capture, Review };

// A snapshot of what runs, read by the close guards, the advanced-tools switch and the start checks
// that name several activities at once. Workbench::busy() derives it from the activity coordinator.
struct BusyFlags {
    bool voiceCapture = false;        // a sustained-vowel capture runs
    bool automaticTraining = false;   // TRAIN is in progress
    bool trainingRun = false;         // a TRAIN or advanced CNN training run is in progress
    GuidedPhase guidedPhase = GuidedPhase::Idle;
    bool liveTest = false;            // single clip, continuous or guided-test trial
    bool datasetOperation = false;    // a dataset pass with a progress dialog
    bool diagnosticsProcess = false;  // the diagnostics process slot is not idle

    // A guided sample counts down, is captured, or waits for Accept/Reject.
    bool guidedRecording() const { return guidedPhase != GuidedPhase::Idle; }

    bool any() const
    {
        return voiceCapture || automaticTraining || trainingRun || guidedRecording() || liveTest
            || datasetOperation || diagnosticsProcess;
    }
};
