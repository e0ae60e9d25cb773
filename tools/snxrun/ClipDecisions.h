#pragma once

#include "EvalSet.h"
#include "engine/snx.h"

#include <vector>

// Decides every clip of a clip set on `jobs` threads (each reads and decides whole clips; the recognizer
// is only read), with the results in list order. A clip that cannot be read raises SetError; when several
// cannot, the first in list order is the one reported.
std::vector<snx::VoiceCommandResult> decideClips(const snx::Recognizer &recognizer,
                                                 const std::vector<LabelledClip> &clips, int jobs);
