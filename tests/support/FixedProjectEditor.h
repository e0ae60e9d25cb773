#pragma once

// The workspace and dataset texts a Project tab would show, for tests of tabs that read them.

#include "project/ProjectSession.h"

struct FixedProjectEditor : ProjectEditor {
    QString dataset;
    QString workspace;
    Project project;

    Project editedProject() const override { return project; }
    QString workspaceText() const override { return workspace; }
    QString datasetPathText() const override { return dataset; }
};
