#pragma once

#include <QSize>
#include <QSizeF>

#include <optional>

// The pixel size a PDF page is drawn at. A page declares any size it likes:
// a very thin or very long one, drawn at its proportions, would have a side
// of millions of pixels within any area budget. Every path that draws pages
// takes its size from here, so that no page leads to a picture beyond the
// caller's budget or beyond maxSide pixels a side.
namespace PagePixels {

// The longest side drawn, as wide as common picture tools accept.
inline constexpr int maxSide = 65535;

struct Fit {
    QSize size;            // at least 1 × 1, at most `budget` pixels and maxSide a side
    double scale = 0;      // the pixels per point used
    bool reduced = false;  // lower than the scale asked for, to stay within the limits
};

// The size of a page of `points` drawn at `scale` pixels per point, lowered
// to stay within `budget` pixels and maxSide pixels a side. Nothing for a
// page whose size is zero, negative or not finite.
std::optional<Fit> fit(QSizeF points, double scale, qint64 budget);

} // namespace PagePixels
