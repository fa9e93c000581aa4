#pragma once

#include <QString>

// Numbers as the user's locale writes them.
namespace Formatting {

// An integer with the locale's digit grouping (1,234 in English).
QString count(qint64 value);
// A fraction 0...1 as a whole percentage in the locale's style (76%).
QString percent(double fraction);

} // namespace Formatting
