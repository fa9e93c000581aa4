#include "platform/pdf/PagePixels.h"

#include <algorithm>
#include <cmath>

namespace PagePixels {

std::optional<Fit> fit(QSizeF points, double scale, qint64 budget)
{
    const double width = points.width();
    const double height = points.height();
    const auto usable = [](double value) { return std::isfinite(value) && value > 0; };
    if (!usable(width) || !usable(height) || !usable(scale) || budget < 1)
        return std::nullopt;
    // Written so that no product of two page lengths can overflow.
    const double limit = std::min(std::sqrt(double(budget) / width) / std::sqrt(height),
                                  double(maxSide) / std::max(width, height));
    Fit result;
    result.reduced = limit < scale;
    result.scale = std::min(scale, limit);
    if (!usable(result.scale))
        return std::nullopt;
    // Rounded to the nearest pixel, down when that would go past the budget.
    // A side under one pixel becomes one: the other side is at most maxSide
    // then, which no budget here is below.
    const auto sides = [&](bool down) {
        const auto side = [&](double length) {
            const double pixels = down ? std::floor(length * result.scale) : std::round(length * result.scale);
            return int(std::clamp(pixels, 1.0, double(maxSide)));
        };
        return QSize(side(width), side(height));
    };
    result.size = sides(false);
    if (qint64(result.size.width()) * result.size.height() > budget)
        result.size = sides(true);
    if (qint64(result.size.width()) * result.size.height() > budget)
        return std::nullopt;
    return result;
}

} // namespace PagePixels
