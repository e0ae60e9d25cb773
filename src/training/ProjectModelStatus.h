#pragma once

#include "models/ProjectModelSource.h"

#include <QString>

// The Training tab's summary line for the model chosen when a project opens.
QString projectModelStatusText(ProjectModelSource source);
