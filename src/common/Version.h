#pragma once

// The program's version, from the build's project version.
inline constexpr char kVersion[] = SONAVEX_VERSION;
