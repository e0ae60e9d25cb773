#pragma once

#include <functional>

// Called after each item of a long pass with the items done and the total; returning false cancels
// the rest of the pass.
using DatasetProgress = std::function<bool(int done, int total)>;

// Reports to the callback when there is one; true means "go on".
inline bool reportProgress(const DatasetProgress &progress, int done, int total)
{
    return !progress || progress(done, total);
}
