#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Symbols by the names the views use ("checkmark.circle.fill"), drawn from the
// SVG files of resources/icons and tinted in one colour. Renders each
// (symbol, colour, size, device pixel ratio) once and keeps it in Qt's pixmap
// cache, so a list that paints thousands of rows renders each icon once.
class IconCache final {
public:
    // True when `symbol` names a known icon.
    static bool hasSymbol(const QString &symbol);
    // The resource path of the SVG behind `symbol` (empty when unknown).
    static QString resourcePath(const QString &symbol);

    // `size` is in device-independent pixels; the pixmap carries `dpr`.
    // An unknown symbol gives a null pixmap.
    static QPixmap pixmap(const QString &symbol, const QColor &color, int size, qreal dpr = 1.0);

    // An icon with a normal and a disabled tint, for buttons.
    static QIcon icon(const QString &symbol, const QColor &normal, const QColor &disabled, int size);

    // The application's own icon for its windows, 16 to 256 pixels.
    static QIcon applicationIcon();
    static QPixmap applicationPixmap(int size, qreal dpr = 1.0);
};
