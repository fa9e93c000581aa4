#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A drawing declared as SVG, rewritten so that drawing it reads nothing but
// its own bytes. Qt's SVG renderer loads any local file an <image> names;
// here every reference (href, xlink:href, CSS url()) that is not a
// fragment of the drawing itself is dropped (in a style, only the
// declaration that holds it), embedded pictures are kept only when they are
// plain raster pictures (re-encoded as PNG), and a drawing whose document
// type declares entities other than a few plain strings is refused.
namespace SvgConfinement {

// True for an SVG MIME type or a name ending in .svg.
bool declaresSvg(const QString &nameOrType);

// The confined drawing, or nothing when it cannot be read safely.
std::optional<QByteArray> confine(const QByteArray &svg);

} // namespace SvgConfinement
