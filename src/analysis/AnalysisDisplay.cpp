/*
 * Converts display choices into the shown frequency limit and a frame label for the plots.
 */
#include "analysis/AnalysisDisplay.h"

#include <algorithm>

double AnalysisDisplay::effectiveMaxFrequency(quint32 sampleRate, quint32 chosenHz)
{
    const double nyquist = sampleRate / 2.0;
    // At 44100 Hz, a chosen 8000 gives 8000, while 0 or 30000 gives 22050.
    return chosenHz == 0 ? nyquist : std::min(nyquist, double(chosenHz));
}

QString frameTimeText(const Spectral::Result &result, int frame)
{
    if (frame < 0)
        return QStringLiteral("Mean");
    return QStringLiteral("%1 s").arg(result.frameSeconds(frame), 0, 'f', 3);
}
