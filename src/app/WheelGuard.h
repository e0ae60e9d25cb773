#pragma once

// Value widgets (combo boxes, spin boxes, sliders) take the mouse wheel only while they have the keyboard focus:
// a wheel turned over one of them while the user scrolls a page scrolls the page and leaves the value alone.
// Installed once for the whole application; safe to call again.
void installWheelGuard();
