#pragma once

#include <QString>

// "1 sample", "2 samples": a count with the noun in the number it needs.
inline QString countText(qint64 count, const QString &singular, const QString &plural)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}
