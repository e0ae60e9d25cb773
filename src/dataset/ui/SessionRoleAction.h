#pragma once

#include <QString>

class Prompter;
class QWidget;
class Workbench;
struct SplitStatus;

// Assign session role... of the Dataset tab, once the dataset may be edited: `verified` tells whether
// the full verification it needs ran, `split` is the status shown now and `sessionFilter` the session the
// table is filtered on (empty: all). Chooses the role, asks, and writes the roles file; every refusal and
// write problem is shown here. True when the roles file was written.
bool assignSessionRole(Workbench &workbench, Prompter &prompter, QWidget *parent, bool verified,
                       const SplitStatus &split, const QString &sessionFilter);
