/*
 * Fits a source into a square transparent canvas, centred and with its aspect kept, using one
 * smooth resample followed by a painter draw at a fractional position.
 */
#include "platform/images/IconPicture.h"

#include <QPainter>

#include <algorithm>

QImage IconPicture::draw(const QImage &source, int side)
{
    QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
    // A side of 0 or less gives a null canvas and so a null result, as does a null source.
    if (canvas.isNull() || source.isNull())
        return {};
    canvas.fill(Qt::transparent);
    const double w = source.width(), h = source.height();
    // The smaller ratio fits the longer side. A 200 × 100 source at side 64 gets s = 0.32, giving
    // a 64 × 32 target at (0, 16).
    const double s = std::min(side / w, side / h);
    const QRectF target((side - w * s) * 0.5, (side - h * s) * 0.5, w * s, h * s);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Scaling down in one smooth step keeps more detail than drawing scaled.
    const QImage scaled = source.scaled(target.size().toSize().expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio,
                                        Qt::SmoothTransformation);
    // The resample size is at least 1 × 1, so a very thin source still yields a drawable image.
    painter.drawImage(target, scaled);
    painter.end();
    return canvas;
}
