#pragma once

// The project session as the Project tab drives it, for tests of tabs that read the edited project or
// save it before they act.

#include "project/ProjectSession.h"

#include <functional>

// What the Project tab's save does.
struct ScriptedProjectSaver : ProjectSaver {
    std::function<bool()> save; // none: the save fails

    bool saveEditedProject() override { return save && save(); }
};

// The user renamed the project in the editor.
inline void renameEdited(ProjectSession &session, const QString &name)
{
    Project project = session.edited();
    project.name = name;
    session.edit(project);
}

// The user typed another dataset folder in the editor.
inline void editDatasetPath(ProjectSession &session, const QString &path)
{
    Project project = session.edited();
    project.paths.insert(QStringLiteral("dataset"), path);
    session.edit(project);
}
