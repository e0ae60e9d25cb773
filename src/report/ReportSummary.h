#pragma once

#include "models/LoadedModel.h"
#include "report/ModelReport.h"
#include "report/ReportDocument.h"

// The two parts of the model report that say whether the model is usable: the summary that opens it and
// the held-out TEST section that closes it.

// "Summary": classes, validation accuracy, commands accepted-correct and wrong accepts at the threshold,
// TEST when evaluated, and the warning for a model that accepts few of its own commands.
void reportSummary(ReportDocument &doc, const LoadedModel &model, const ModelReportContext &context);

// "10. TEST evaluation (held-out)": the stored Evaluate TEST result of this model, or how to get one.
void heldOutTest(ReportDocument &doc, const ModelReportContext &context);

// "7 / 9 (77.78%)", or "0 / 0 (N/A)".
QString countShare(int count, int total);
