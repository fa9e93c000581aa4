/*
 * Maps symbol names to SVG files in the Qt resources and renders them into tinted pixmaps.
 * pixmap() looks the symbol up, builds a key from symbol, colour, size and device pixel ratio, and
 * returns a QPixmapCache hit or renders the SVG into a transparent square, recolours it and stores
 * it under that key. icon() gathers such pixmaps at ratios 1 and 2 for the normal and disabled
 * states. The application icon is read from PNG files at fixed sizes, or rendered untinted from
 * its SVG at any size and cached under its own key prefix.
 */
#include "views/kit/IconCache.h"

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace {

// The symbol names of the views and the icon drawn for each. "apple.logo"
// stands for what the computer does alone: it is drawn as a laptop.
const QHash<QString, QString> &symbolFiles()
{
    // Built on the first call and shared afterwards; several names may map to one file, as both
    // wrench-and-screwdriver names do.
    static const QHash<QString, QString> files = {
        {QStringLiteral("tray.and.arrow.down.fill"), QStringLiteral("tray-arrow-down-fill")},
        {QStringLiteral("tray.and.arrow.down"), QStringLiteral("download")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("grid")},
        {QStringLiteral("waveform"), QStringLiteral("soundwave")},
        {QStringLiteral("film"), QStringLiteral("film")},
        {QStringLiteral("photo"), QStringLiteral("image")},
        {QStringLiteral("doc.text"), QStringLiteral("file-earmark-text")},
        {QStringLiteral("envelope"), QStringLiteral("envelope")},
        {QStringLiteral("book.closed"), QStringLiteral("book")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("x-circle-fill")},
        {QStringLiteral("xmark.circle"), QStringLiteral("x-circle")},
        {QStringLiteral("xmark"), QStringLiteral("x-lg")},
        {QStringLiteral("list.bullet.rectangle"), QStringLiteral("card-list")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("check-circle-fill")},
        {QStringLiteral("apple.logo"), QStringLiteral("laptop")},
        {QStringLiteral("shippingbox"), QStringLiteral("box-seam")},
        {QStringLiteral("shippingbox.fill"), QStringLiteral("box-seam-fill")},
        {QStringLiteral("nosign"), QStringLiteral("slash-circle")},
        {QStringLiteral("cpu"), QStringLiteral("cpu")},
        {QStringLiteral("wrench.adjustable"), QStringLiteral("wrench-adjustable")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("arrow-clockwise")},
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("arrow-counterclockwise")},
        {QStringLiteral("chart.bar.doc.horizontal"), QStringLiteral("clipboard-data")},
        {QStringLiteral("gearshape"), QStringLiteral("gear")},
        {QStringLiteral("info.circle"), QStringLiteral("info-circle")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("files")},
        {QStringLiteral("doc.on.clipboard"), QStringLiteral("clipboard")},
        {QStringLiteral("plus"), QStringLiteral("plus-lg")},
        {QStringLiteral("doc"), QStringLiteral("file-earmark")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("exclamation-triangle-fill")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("exclamation-circle")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("question-circle")},
        {QStringLiteral("minus.circle"), QStringLiteral("dash-circle")},
        {QStringLiteral("stop.circle"), QStringLiteral("stop-circle")},
        {QStringLiteral("stop.fill"), QStringLiteral("stop-fill")},
        {QStringLiteral("text.alignleft"), QStringLiteral("text-left")},
        {QStringLiteral("arrow.right.circle"), QStringLiteral("arrow-right-circle")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("arrow-down-circle")},
        {QStringLiteral("wrench.and.screwdriver.fill"), QStringLiteral("tools")},
        {QStringLiteral("wrench.and.screwdriver"), QStringLiteral("tools")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("arrow-repeat")},
        {QStringLiteral("terminal"), QStringLiteral("terminal")},
        {QStringLiteral("safari"), QStringLiteral("compass")},
        {QStringLiteral("hand.raised"), QStringLiteral("shield-lock")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron-right")},
        {QStringLiteral("chevron.down"), QStringLiteral("chevron-down")},
    };
    return files;
}

QString cacheKey(const QString &symbol, const QColor &color, int size, qreal dpr)
{
    // The colour goes in as eight hex digits of its ARGB value, so tints that differ only in alpha
    // get separate entries; opaque red is ffff0000.
    return QStringLiteral("velmora-symbol|%1|%2|%3|%4")
        .arg(symbol)
        .arg(color.rgba(), 8, 16, QLatin1Char('0'))
        .arg(size)
        .arg(dpr);
}

} // namespace

bool IconCache::hasSymbol(const QString &symbol) { return symbolFiles().contains(symbol); }

QString IconCache::resourcePath(const QString &symbol)
{
    const auto it = symbolFiles().constFind(symbol);
    if (it == symbolFiles().constEnd())
        return {};
    // A path into the Qt resource system: "plus" gives :/icons/plus-lg.svg.
    return QStringLiteral(":/icons/%1.svg").arg(*it);
}

QPixmap IconCache::pixmap(const QString &symbol, const QColor &color, int size, qreal dpr)
{
    const QString path = resourcePath(symbol);
    // Unknown symbols and non-positive sizes give a null pixmap without touching the cache.
    if (path.isEmpty() || size <= 0)
        return {};
    const QString key = cacheKey(symbol, color, size, dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    QSvgRenderer renderer(path);
    // A file that fails to parse returns null and is not cached, so each later call tries it
    // again.
    if (!renderer.isValid())
        return {};
    // Rendered in device pixels: 13 logical pixels at ratio 1.5 is 19.5, rounded to 20, and never
    // below 1.
    const int devicePixels = qMax(1, qRound(size * dpr));
    QImage image(devicePixels, devicePixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Keep the drawing's aspect ratio inside the square.
        QSizeF drawn = renderer.defaultSize();
        // A 16×12 drawing scaled into 20 pixels becomes 20×15 and sits 2.5 pixels down from the
        // top.
        drawn.scale(devicePixels, devicePixels, Qt::KeepAspectRatio);
        const QRectF target((devicePixels - drawn.width()) / 2.0, (devicePixels - drawn.height()) / 2.0,
                            drawn.width(), drawn.height());
        renderer.render(&painter, target);
        // SourceIn keeps the coverage the SVG left in each pixel and replaces its colour with
        // `color`, so the icon takes one tint whatever colours its file uses.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    // With the ratio set, the pixmap paints at `size` logical pixels on any screen.
    result.setDevicePixelRatio(dpr);
    // The cache has a size limit and may drop entries; a dropped one is simply rendered again on
    // its next request.
    QPixmapCache::insert(key, result);
    return result;
}

QIcon IconCache::icon(const QString &symbol, const QColor &normal, const QColor &disabled, int size)
{
    QIcon icon;
    // Both ratios are supplied so the icon stays sharp on standard and double-density screens;
    // QIcon picks the one that fits.
    for (qreal dpr : {1.0, 2.0}) {
        icon.addPixmap(pixmap(symbol, normal, size, dpr), QIcon::Normal);
        icon.addPixmap(pixmap(symbol, disabled, size, dpr), QIcon::Disabled);
    }
    return icon;
}

QIcon IconCache::applicationIcon()
{
    // Read as PNG by name: a reader left to find the format itself first
    // loads every image plugin installed to ask each whether it reads PNG.
    // The largest picture shipped is for the desktop's own icon folders; a
    // window sends every size it holds to the window manager at once.
    QIcon icon;
    // A size whose file is missing or unreadable is left out of the icon.
    for (int size : {16, 32, 48, 64, 128, 256}) {
        QImageReader reader(QStringLiteral(":/appicon/velmora-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QPixmap IconCache::applicationPixmap(int size, qreal dpr)
{
    const QString key = QStringLiteral("velmora-appicon|%1|%2").arg(size).arg(dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    // Unlike pixmap(), the SVG is stretched over the whole square and keeps its own colours.
    const int devicePixels = qMax(1, qRound(size * dpr));
    QImage image(devicePixels, devicePixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer renderer(QStringLiteral(":/appicon/velmora.svg"));
        renderer.render(&painter, QRectF(0, 0, devicePixels, devicePixels));
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    result.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, result);
    return result;
}
