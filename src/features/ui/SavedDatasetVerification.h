#pragma once

class QWidget;
class Workbench;

// Rescans the saved project's dataset with full WAV verification in the dataset's progress dialog, under
// the dataset-operation flag, and announces the new index. False, changing nothing, while a scan runs.
bool verifySavedDataset(Workbench &workbench, QWidget *dialogParent);
