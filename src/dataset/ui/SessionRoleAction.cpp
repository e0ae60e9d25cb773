/*
 * Passes role assignment through its gates in order: the verification and roles precondition, the
 * session selection, the role choice, the live-feedback check, the confirmation, and finally the
 * roles write. Each failed gate shows its own message, or none for a cancel, and returns false
 * before anything is written.
 */
#include "dataset/ui/SessionRoleAction.h"

#include "common/ui/Prompter.h"
#include "dataset/SessionRoleFlows.h"
#include "dataset/SessionRoles.h"
#include "dataset/SplitPlanFile.h"
#include "workbench/Workbench.h"

bool assignSessionRole(Workbench &workbench, Prompter &prompter, QWidget *parent, bool verified,
                       const SplitStatus &split, const QString &sessionFilter)
{
    const QString title = QString::fromLatin1(kSessionRoleTitle);
    const QString precondition = sessionRolePrecondition(verified, split.rolesValid);
    if (!precondition.isEmpty()) {
        prompter.warning(parent, title, precondition);
        return false;
    }
    const DatasetIndex &index = workbench.dataset();
    const RoleSessionSelection selection = selectRoleSessions(index.records(), sessionFilter);
    // Either kind of message stops the action. When both are set, only the warning is shown.
    if (!selection.warning.isEmpty() || !selection.information.isEmpty()) {
        if (selection.warning.isEmpty())
            prompter.information(parent, title, selection.information);
        else
            prompter.warning(parent, title, selection.warning);
        return false;
    }
    const int count = selection.sessions.size();
    const QString choice =
        prompter.chooseItem(parent, title, sessionRoleChoiceLabel(count), sessionRoleChoices(), 0);
    // An empty choice means the user cancelled the role chooser.
    if (choice.isEmpty())
        return false;
    const QString liveFeedback = liveFeedbackWarning(index.records(), selection.sessions, choice);
    if (!liveFeedback.isEmpty()) {
        prompter.warning(parent, title, liveFeedback);
        return false;
    }
    const QString datasetDir = index.indexDatasetDir();
    if (!prompter.confirm(parent, title,
                          sessionRoleQuestion(count, choice, !sessionFilter.isEmpty(), splitPlanExists(datasetDir))))
        return false;
    // The chosen role is applied to the selected sessions on top of the roles already loaded in
    // `split`, and the combined result is written.
    const DatasetFileWrite write =
        writeSessionRoles(withSessionRole(split.loadedRoles, selection.sessions, choice), datasetDir);
    // A warning is shown even when the write succeeds. Only a successful write is logged.
    if (!write.warning.isEmpty())
        prompter.warning(parent, title, write.warning);
    if (write.ok)
        workbench.log(write.log);
    return write.ok;
}
