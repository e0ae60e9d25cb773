#pragma once

#include "models/LoadedModel.h"
#include "report/ReportDocument.h"

// The validation threshold curve under the confusion heat map: the plot, the counts at the default
// threshold and the suggested threshold; a note when the training report holds no per-clip validation results,
// nothing without a training report.
void thresholdCurveSection(ReportDocument &doc, const LoadedModel &model);
