/*
 * Formats numbers with the default QLocale; percent turns NaN and infinities into 0 and rounds
 * halves away from zero, so 0.125 shows 13.
 */
#include "views/kit/Formatting.h"

#include <QLocale>
#include <cmath>

namespace Formatting {

QString count(qint64 value) { return QLocale().toString(value); }

QString percent(double fraction)
{
    if (!std::isfinite(fraction))
        fraction = 0;
    const QLocale locale;
    return locale.toString(qint64(std::llround(fraction * 100))) + locale.percent();
}

} // namespace Formatting
