#pragma once

// The workspace and dataset texts a Project tab would show, for tests of tabs that read them.

#include "project/ProjectSession.h"

#include <functional>

struct FixedProjectEditor : ProjectEditor {
    QString dataset;
    QString workspace;
    Project project;
    std::function<bool()> save; // what a save does; none: the save fails

    Project editedProject() const override { return project; }
    QString workspaceText() const override { return workspace; }
    QString datasetPathText() const override { return dataset; }
    bool saveEdits() override { return save && save(); }
};
