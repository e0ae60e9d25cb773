#pragma once

#include "training/CnnFeatureRuns.h"

class QWidget;
class Workbench;

// Rescans the saved project's dataset directory (with a full WAV verification in a progress dialog when
// asked) and lists the compatible feature runs against the fresh index. Without a saved, unchanged project
// whose dataset directory exists the index is emptied and no run is listed.
CnnFeatureRuns refreshFeatureRuns(Workbench &workbench, QWidget *dialogParent, bool fullVerification);

// A saved, unchanged project whose dataset directory exists.
bool hasSavedDataset(const Workbench &workbench);

// What a CNN training or validation run waits for: the diagnostics process, a dataset operation, a
// pending guided recording, a WAV recording or playback.
bool recordingPlaybackOrProcessActive(Workbench &workbench);
