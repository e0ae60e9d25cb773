#pragma once

#include "dataset/DatasetIndex.h"
#include "dataset/EffectiveSplit.h"
#include "dataset/SplitPlanFile.h"
#include "features/FeatureRuns.h"
#include "project/Project.h"

#include <QJsonArray>
#include <QString>
#include <QVector>

// The feature cache runs the CNN trainer may use, judged against the dataset index as it reads now.
struct CnnFeatureRuns {
    bool hasProject = false;         // a saved project with an existing dataset directory
    SplitStatus split;
    bool splitVerified = false;      // a valid split plan and a complete WAV verification
    FeatureRunContext context;       // the dataset state the runs were checked against
    QVector<FeatureRunItem> runs;    // compatible runs, newest first
    QString toolTip;                 // of the "Feature run" list

    bool hasVerifiedSamples() const { return !context.verified.isEmpty(); }
    SplitView splitView() const { return SplitView{split.planAssignments, split.loadedRoles}; }
    // The run whose manifest path equals `manifestPath` once both are cleaned, or -1.
    int indexOf(const QString &manifestPath) const;
};

// The project's classes as the manifests and metrics files store them.
QJsonArray projectClassesJson(const Project &project);

// Lists the compatible runs of the saved project's cache after the index was refreshed from its dataset
// directory. Without such a project (`hasProject` false) the list is empty with "Open/save project first.".
CnnFeatureRuns listCnnFeatureRuns(const Project &saved, bool hasProject, const DatasetIndex &index);
