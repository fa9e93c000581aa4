/*
 * Turns a QTextDocument into UTF-8 HTML that carries its pictures inside the page. It clones the
 * document, gathers the image fragments of the clone, looks each picture up by name in the
 * original document, and renames the fragment to a PNG data URL before Qt's toHtml writes the
 * page.
 */
#include "HtmlWriter.h"

#include "DocumentImages.h"

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

#include <memory>
#include <vector>

QByteArray HtmlWriter::write(const QTextDocument &doc)
{
    // All edits go to this clone, owned here, so the caller's document keeps its image names.
    std::unique_ptr<QTextDocument> copy(doc.clone());
    // Collect image fragments first, then rename them to embedded data URLs.
    struct Image { int pos; int len; QTextImageFormat fmt; };
    // Positions are gathered before any edit because setCharFormat can merge or split fragments
    // under a live iterator; the text length never changes, so the saved positions stay valid.
    std::vector<Image> images;
    for (QTextBlock b = copy->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && f.charFormat().isImageFormat())
                images.push_back({f.position(), f.length(), f.charFormat().toImageFormat()});
        }
    }
    // Tables hold their cells' blocks in the same block chain, so the loop above sees them.
    QHash<QString, QString> embedded;
    for (const Image &img : images) {
        const QString name = img.fmt.name();
        if (!embedded.contains(name)) {
            const QImage image = DocumentImages::find(doc, name);
            QString url;
            if (!image.isNull()) {
                const QByteArray png = DocumentImages::png(image);
                url = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
            }
            // The URL is empty when the picture is missing or unreadable, and it is cached all the
            // same; such fragments keep their old name.
            embedded.insert(name, url);
        }
        QTextCursor c(copy.get());
        c.setPosition(img.pos);
        c.setPosition(img.pos + img.len, QTextCursor::KeepAnchor);
        QTextImageFormat f = img.fmt;
        const QString url = embedded.value(name);
        if (url.isEmpty())
            continue;
        f.setName(url);
        c.setCharFormat(f);
    }
    QString html = copy->toHtml();
    return html.toUtf8();
}
