#pragma once

#include <QPushButton>
#include <QVariant>

// Paints a button as the main action of its page (the style sheet's `primary` rule).
inline void markPrimary(QPushButton *button)
{
    button->setProperty("primary", true);
}
