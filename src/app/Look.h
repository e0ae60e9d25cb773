#pragma once

class QApplication;

// The application-wide look: identity, style, font, palette, style sheet and window icon.
void applyApplicationLook(QApplication &app);

// Registers the look and help resources carried by this library (once; safe to call again).
void initApplicationResources();

// The application icon stored in the program.
class QIcon;
QIcon applicationIcon();
