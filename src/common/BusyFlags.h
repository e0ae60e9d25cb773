#pragma once

// Activities that exclude one another. Each owner sets and clears its own flag; the advanced-tools
// switch and the close guards read them all. One instance lives in the Workbench.
struct BusyFlags {
    bool voiceCapture = false;        // a sustained-vowel capture runs
    bool automaticTraining = false;   // TRAIN is in progress
    bool trainingRun = false;         // a TRAIN or advanced CNN training run is in progress
    bool guidedRecording = false;     // a guided sample counts down, is captured, or waits for Accept/Reject
    bool liveTest = false;            // single clip, continuous or guided-test trial
    bool datasetOperation = false;    // a dataset pass with a progress dialog
    bool diagnosticsProcess = false;  // the diagnostics process slot is not idle

    bool any() const
    {
        return voiceCapture || automaticTraining || trainingRun || guidedRecording || liveTest
            || datasetOperation || diagnosticsProcess;
    }
};
