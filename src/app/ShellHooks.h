#pragma once

#include <QString>

#include <functional>

// What the window frame asks of the tabs when it closes or is destroyed. The composition root fills
// these in for the tabs it builds; an empty hook means that the activity cannot be running.
struct ShellHooks {
    // Close guards.
    std::function<void()> stopLiveTest;
    std::function<void()> discardGuidedSample;
    std::function<bool()> playbackRunning;
    std::function<void(const QString &reason)> stopPlayback;
    std::function<bool()> clipRecording;
    std::function<void(const QString &reason)> finishClipRecording;
    std::function<bool()> projectModified;
    std::function<bool()> saveProject;
    std::function<bool()> clipUnsaved;
    std::function<bool()> saveClip;

    // Destruction, in the order the window runs them.
    std::function<void()> shutdownVoiceCapture;
    std::function<void()> shutdownTrainerProcess;
    std::function<void()> shutdownPlayback;
    std::function<void()> shutdownMonitor;
};
