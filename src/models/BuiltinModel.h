#pragma once

#include "models/ModelHolder.h"

// The KOVA demo model the program carries: a KOVACLP1 clip-model binary and its model.json.
namespace builtinmodel {

// Source labels: loaded by command (or at start-up), and chosen for a project with the KOVA vocabulary.
inline constexpr char commandLabel[] = "Supplied KOVA model";
inline constexpr char projectLabel[] = "Supplied model";

PackageBytes package();

} // namespace builtinmodel
