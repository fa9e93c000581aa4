/*
 * Turns grabbed widgets into images and saves them. frame grabs the window and paints it below a
 * title bar drawn here. sheet grabs a sheet over a filled background of the same size. write saves
 * either image as PNG and reports the file on standard output.
 */
#include "shell/ScreenshotCapture.h"

#include "views/kit/Theme.h"

#include <QFileInfo>
#include <QPainter>
#include <QWidget>
#include <cstdio>

namespace {

void drawTitleBar(QPainter &painter, const QRect &bar, const QString &title, const QPalette &palette)
{
    // The fill of the bar depends on whether the palette is dark.
    const bool dark = Theme::isDark(palette);
    painter.fillRect(bar, dark ? QColor(56, 56, 58) : QColor(228, 228, 231));
    painter.setPen(Theme::color(Theme::Role::separator, palette));
    painter.drawLine(bar.bottomLeft(), bar.bottomRight());
    // Three quiet window buttons on the leading side.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? QColor(98, 98, 102) : QColor(190, 190, 195));
    for (int i = 0; i < 3; ++i)
        painter.drawEllipse(QPointF(bar.left() + 20 + i * 20, bar.center().y() + 0.5), 6, 6);
    painter.setPen(Theme::color(Theme::Role::primaryText, palette));
    painter.setFont(Theme::font(Theme::TextStyle::headline));
    painter.drawText(bar, Qt::AlignCenter, title);
}

} // namespace

QImage ScreenshotCapture::frame(QWidget *window)
{
    const QPixmap content = window->grab();
    // Sizes are in points, scaled by the grab's ratio. At 2x, a 1280 by 800 window gives (800 +
    // 28) × 2 = 1656 rows, so 2560 by 1656 pixels.
    const qreal dpr = content.devicePixelRatio();
    const QSize points(window->width(), window->height() + titleBarHeight);
    QImage image(points * dpr, QImage::Format_ARGB32_Premultiplied);
    // A null image is returned unchanged, and write then skips it.
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(dpr);
    // The fill shows through wherever the grab is transparent.
    image.fill(Theme::color(Theme::Role::windowBackground, window->palette()));
    QPainter painter(&image);
    drawTitleBar(painter, QRect(0, 0, points.width(), titleBarHeight), window->windowTitle(), window->palette());
    painter.drawPixmap(QPoint(0, titleBarHeight), content);
    return image;
}

QImage ScreenshotCapture::sheet(QWidget *sheet, const QColor &background)
{
    const QPixmap content = sheet->grab();
    // The image matches the grab's pixel size, so the grab's ratio is copied as it is.
    QImage image(content.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(content.devicePixelRatio());
    image.fill(background);
    QPainter painter(&image);
    painter.drawPixmap(QPoint(0, 0), content);
    return image;
}

void ScreenshotCapture::write(const QImage &image, const QString &path)
{
    if (image.isNull())
        return;
    // Light compression: a 2560 by 1656 picture encodes in a fraction of the
    // time for a somewhat larger file.
    image.save(path, "PNG", 80);
    // This line is printed whatever save returned.
    std::printf("screenshot: %s %dx%d\n", qPrintable(QFileInfo(path).fileName()), image.width(), image.height());
    std::fflush(stdout);
}
