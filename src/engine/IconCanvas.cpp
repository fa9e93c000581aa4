/*
 * Fits a picture into a square icon canvas. It refuses null sources and sides that are not
 * positive, and converts a picture tagged with another colour space to sRGB. It then scales the
 * picture once with smooth filtering to the fitted size and paints it centred on a transparent
 * premultiplied canvas.
 */
#include "engine/IconCanvas.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>

namespace IconCanvas {

QImage draw(const QImage &source, int side)
{
    if (source.isNull() || side <= 0)
        return {};
    QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return {};
    canvas.setColorSpace(QColorSpace::SRgb);
    canvas.fill(Qt::transparent);

    // A copy, so the caller's image is never converted. Pictures with no valid colour space are
    // drawn as they are.
    QImage picture = source;
    if (picture.colorSpace().isValid() && picture.colorSpace() != QColorSpace(QColorSpace::SRgb))
        picture.convertToColorSpace(QColorSpace::SRgb);

    const double width = picture.width();
    const double height = picture.height();
    // The smaller ratio makes the longer side fill the square. For example, 400×200 into side 128
    // gives scale 0.32, so the target is 128×64 at y = 32.
    const double scale = std::min(side / width, side / height);
    const QRectF target((side - width * scale) * 0.5, (side - height * scale) * 0.5, width * scale, height * scale);

    // Area-averaging scaling first: a painter's bilinear filter alone would
    // alias when a large picture shrinks to a small icon.
    const QSize pixels(std::max(1, qRound(target.width())), std::max(1, qRound(target.height())));
    const QImage scaled = picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, scaled);
    painter.end();
    return canvas;
}

} // namespace IconCanvas
