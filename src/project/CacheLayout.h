#pragma once

// The project cache: feature runs in cache/features_v1/<run>/, each published by its manifest.json, the
// file written last.
inline constexpr char kFeatureRunsFolder[] = "features_v1";
inline constexpr char kFeatureManifestName[] = "manifest.json";
