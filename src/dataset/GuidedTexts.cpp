/*
 * Turns a GuidedView snapshot into the panel's texts without touching disk. guidedTexts builds the
 * per-stage progress lines and the next-role label, then picks prompt, status and a 0–1000
 * progress value by phase. Idle texts rank problems: invalid roles, then the stage complete, then
 * the selected class complete. Completion uses the counting mode, so the per-session or per-stage
 * counts decide it; the progress lines always use the all-session role counts.
 */
#include "dataset/GuidedTexts.h"

#include "common/CountText.h"

#include "dataset/GuidedSample.h"

#include <QStringList>

namespace {

// Background and Unknown classes get an instruction instead of their name.
QString promptTarget(const ClassRecord &entry)
{
    if (entry.type == snx::ClassType::Background)
        return QStringLiteral("Capture ambient sound / silence");
    if (entry.type == snx::ClassType::Unknown)
        return QStringLiteral("Speak something outside the vocabulary");
    return entry.name;
}

// A class counts as complete here from the all-session role counts, whatever the counting mode, so
// these lines can differ from completeClassCount.
QString stageProgress(const GuidedView &view)
{
    if (!view.ready)
        return QStringLiteral("Save or open a project to see dataset progress.");
    QStringList lines;
    for (int stage = 0; stage < 3; ++stage) {
        const ClassCounts &counts = view.counts.roleCounts[size_t(stage)];
        const int target = view.targets[size_t(stage)];
        int complete = 0;
        for (const ClassRecord &entry : view.classes)
            complete += counts.value(entry.id) >= target ? 1 : 0;
        lines << QStringLiteral("%1: %2/%3 classes (%4, target %5/class)")
                     .arg(guidedStageName(stage))
                     .arg(complete)
                     .arg(view.classes.size())
                     .arg(countText(view.counts.stageSampleCount(stage), QStringLiteral("sample"),
                                    QStringLiteral("samples")))
                     .arg(target);
    }
    // Unassigned samples are reported once, not per stage.
    QString text = lines.join(QLatin1Char('\n')) + QStringLiteral("\nUnassigned samples: %1").arg(view.counts.unassignedCount);
    if (!view.counts.rolesValid)
        text += QStringLiteral(" | Invalid session_roles.json");
    return text;
}

// For example, 32000 of 64000 bytes gives 500. An unknown expected size gives 0.
int permille(qint64 captured, qint64 expected)
{
    return expected > 0 ? int(captured * 1000 / expected) : 0;
}

// Gives seconds with two decimals, or "0.00" when the rate is unknown.
QString secondsText(qint64 bytes, qint64 bytesPerSecond)
{
    return QString::number(bytesPerSecond > 0 ? double(bytes) / double(bytesPerSecond) : 0.0, 'f', 2);
}

// Returns null for the -1 "no selection" index and for any index past the list.
const ClassRecord *selectedEntry(const GuidedView &view)
{
    return view.selectedClass >= 0 && view.selectedClass < view.classes.size() ? &view.classes[view.selectedClass]
                                                                              : nullptr;
}

int selectedCount(const GuidedView &view)
{
    const ClassRecord *entry = selectedEntry(view);
    return entry ? guidedClassCount(view.counts, view.perSession, entry->id) : 0;
}

void idleTexts(const GuidedView &view, GuidedTexts &texts)
{
    if (!view.ready) {
        texts.prompt = QStringLiteral("Open or save a project to begin.");
        texts.status = QStringLiteral("Saved project with existing dataset directory required. Save changes first.");
        return;
    }
    const int target = view.targets[size_t(view.stage)];
    const int complete = completeClassCount(view);
    const ClassRecord *entry = selectedEntry(view);
    // Ordered checks: an unreadable roles file comes before every completion message.
    if (!view.counts.rolesValid)
        texts.prompt = QStringLiteral("Repair session_roles.json before recording.");
    else if (!view.classes.isEmpty() && complete == view.classes.size())
        texts.prompt = QStringLiteral("Target reached for %1. %2")
                           .arg(guidedStageName(view.stage),
                                view.stage < 2 ? QStringLiteral("Use Next to start a new role, or increase target.")
                                               : QStringLiteral("Dataset complete. Open Training and press TRAIN."));
    else if (entry && selectedClassComplete(view))
        texts.prompt = QStringLiteral("Class complete: ") + entry->name
            + QStringLiteral(". Select another class or increase target.");
    else
        texts.prompt = QStringLiteral("Ready: ") + (entry ? promptTarget(*entry) : QString());
    // The status line is built for every ready view, with the selected count taken in the current
    // counting mode.
    texts.status = QStringLiteral("%1 / %2 accepted for selected class | %3")
                       .arg(selectedCount(view))
                       .arg(target)
                       .arg(view.datasetDir)
        + (view.perSession ? QStringLiteral(" | Current session") : QStringLiteral(" | All sessions of selected role"))
        + QStringLiteral(" | Classes complete: %1/%2").arg(complete).arg(view.classes.size())
        + incompleteSuffix(view.counts.incompleteCount);
}

} // namespace

// Counts from sessionCounts or stageCounts according to perSession, against the current stage's
// target.
int completeClassCount(const GuidedView &view)
{
    const int target = view.targets[size_t(view.stage)];
    int complete = 0;
    for (const ClassRecord &entry : view.classes)
        complete += guidedClassCount(view.counts, view.perSession, entry.id) >= target ? 1 : 0;
    return complete;
}

bool selectedClassComplete(const GuidedView &view)
{
    // With no class selected this is false, not a comparison of 0 against the target.
    return selectedEntry(view) && selectedCount(view) >= view.targets[size_t(view.stage)];
}

bool nextStageAllowed(const GuidedView &view)
{
    // Every condition must hold; stage 2 (TEST) never allows a next stage.
    return view.ready && view.phase == GuidedPhase::Idle && view.counts.rolesValid && view.stage < 2
        && completeClassCount(view) == view.classes.size();
}

QString incompleteSuffix(int incompleteCount)
{
    // Empty when nothing was skipped, so it can be appended unconditionally.
    return incompleteCount > 0 ? QStringLiteral(" | %1 incomplete/invalid records (not counted)").arg(incompleteCount)
                               : QString();
}

GuidedTexts guidedTexts(const GuidedView &view)
{
    GuidedTexts texts;
    texts.roleProgress = stageProgress(view);
    texts.nextRole = view.stage < 2 ? QStringLiteral("Next: ") + guidedStageName(view.stage + 1)
                                    : QStringLiteral("Final stage: TEST");
    // Assumes the expected bytes span kGuidedDurationMs. For example, 64000 × 1000 / 2000 = 32000
    // bytes per second.
    const qint64 bytesPerSecond = view.expectedBytes * 1000 / kGuidedDurationMs;
    switch (view.phase) {
    case GuidedPhase::Idle:
        idleTexts(view, texts);
        break;
    case GuidedPhase::Countdown:
        texts.prompt = QStringLiteral("Get ready: ") + promptTarget(view.pendingClass);
        texts.status = QStringLiteral("Recording starts in one second. Wait for REC.");
        break;
    case GuidedPhase::Capture:
        texts.prompt = QStringLiteral("REC — ") + promptTarget(view.pendingClass);
        texts.status = QStringLiteral("%1 / %2 s")
                           .arg(secondsText(view.capturedBytes, bytesPerSecond),
                                secondsText(view.expectedBytes, bytesPerSecond));
        texts.progress = permille(view.capturedBytes, view.expectedBytes);
        break;
    case GuidedPhase::Review:
        texts.prompt = QStringLiteral("Review: ") + view.pendingClass.name;
        // While playback runs, the playing text replaces the capture's own status.
        texts.status = view.playing ? QStringLiteral("Playing sample...") : view.captureStatus;
        texts.progress = permille(view.capturedBytes, view.expectedBytes);
        break;
    }
    return texts;
}
