#pragma once

#include <QColor>
#include <QImage>
#include <QString>

class QWidget;

// Pictures of the window and its sheets for the screenshot mode, at the
// screen's pixel density (2x in that mode). The window's frame is the window
// with a title bar of our own drawing above it, since an offscreen window has
// no frame from a window manager to capture.
namespace ScreenshotCapture {

// Height of the drawn title bar, in points.
constexpr int titleBarHeight = 28;

QImage frame(QWidget *window);
// The sheet's content on `background` (transparent parts show it).
QImage sheet(QWidget *sheet, const QColor &background);
// Writes `image` as PNG to `path` and prints "screenshot: <name> <W>x<H>" on
// standard output, also when the write failed. A null image is skipped
// without a line.
void write(const QImage &image, const QString &path);

} // namespace ScreenshotCapture
