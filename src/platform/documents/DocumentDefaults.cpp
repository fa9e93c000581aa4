#include "platform/documents/DocumentDefaults.h"

#include <QTextDocument>

namespace DocumentDefaults {

QFont font()
{
    // Named, not taken from the platform theme either, which a desktop may
    // set as it likes: the stand-in tools, started without one, lay a
    // document out in the same font as the program does.
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(12.0);
    return font;
}

QPalette palette()
{
    QPalette palette(Qt::black, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    // A horizontal rule is drawn in Dark: the grey of Qt's standard palette.
    palette.setColor(QPalette::Dark, QColor(0x9f, 0x9f, 0x9f));
    palette.setColor(QPalette::Link, Qt::blue);
    palette.setColor(QPalette::LinkVisited, Qt::magenta);
    return palette;
}

void apply(QTextDocument &document)
{
    document.setDefaultFont(font());
    // Qt's HTML import colours a link with the application palette's link
    // colour; a default style sheet comes before it, and a page's own styles
    // after.
    document.setDefaultStyleSheet(QStringLiteral("a[href] { color: %1 }").arg(palette().color(QPalette::Link).name()));
}

} // namespace DocumentDefaults
