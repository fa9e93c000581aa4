#pragma once

#include <QImage>

// Draws one icon picture: a transparent sRGB square of `side` pixels with the
// source scaled to fit (up or down), proportions kept, centred.
namespace IconCanvas {

// A null image when the canvas cannot be made.
QImage draw(const QImage &source, int side);

} // namespace IconCanvas
