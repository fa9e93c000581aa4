#include "HtmlReader.h"

#include "platform/common/CharsetDecoder.h"
#include "HtmlTables.h"
#include "SandboxedTextDocument.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QStringDecoder>

#include <vector>

namespace {
// Deeper element nesting than this is not a real document. Qt's HTML import
// takes time growing with the square of the depth (minutes at 200 000 levels),
// so such input is refused instead of hanging the conversion.
constexpr int MaxNesting = 2000;

int nestingDepth(const QString &html)
{
    int depth = 0;
    int deepest = 0;
    static const QRegularExpression tag(QStringLiteral("<(/?)([A-Za-z][A-Za-z0-9]*)[^>]*?(/?)>"));
    static const QSet<QString> voids = {"br", "img", "hr", "meta", "link", "input", "col", "area",
                                        "base", "wbr", "param", "source", "p", "li", "td", "th", "tr",
                                        "option", "dt", "dd"};
    auto it = tag.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString name = m.captured(2).toLower();
        if (voids.contains(name) || !m.captured(3).isEmpty())
            continue;
        if (m.captured(1).isEmpty())
            deepest = std::max(deepest, ++depth);
        else if (depth > 0)
            --depth;
    }
    return deepest;
}

// Qt's HTML import keeps a CSS size in px as a pixel size of the paint
// device, which on a 1200-dpi PDF page is a twelfth of a point. A CSS pixel
// is 1/96 inch: stated in points (0.75 pt each) the size is the same on any
// device, and the document writers, which write point sizes, keep it.
//
// A format's font takes its sizes in the order they were set, so a point
// size merged into a format that has only a pixel size is the one in force.
// Runs of text with one pixel size (usually a whole page's body, across its
// paragraphs) take it in one merge. A format holding both sizes, one
// inherited and one its own, is set one by one when its pixel size is the
// one in force; otherwise its pixel size is inert already.
void pixelSizesToPoints(QTextDocument *doc)
{
    struct Span {
        int start;
        int end;
        qreal points;
    };
    struct Exact {
        int start;
        int end;
        QTextCharFormat format;
    };
    std::vector<Span> spans;
    std::vector<Exact> exact;
    const auto take = [&](int start, int end, const QTextCharFormat &format) {
        if (!format.hasProperty(QTextFormat::FontPixelSize))
            return;
        const int pixels = format.font().pixelSize();
        if (pixels <= 0)
            return;
        const qreal points = pixels * 0.75;
        if (format.hasProperty(QTextFormat::FontPointSize)) {
            QTextCharFormat inPoints = format;
            inPoints.clearProperty(QTextFormat::FontPixelSize);
            inPoints.setFontPointSize(points);
            exact.push_back({start, end, inPoints});
        } else if (!spans.empty() && spans.back().end == start && spans.back().points == points) {
            spans.back().end = end;
        } else {
            spans.push_back({start, end, points});
        }
    };
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // The paragraph separator before a block holds the block's own
        // character format (list markers are drawn with it). A frame's
        // start or end stands there instead at a table cell, and ends a run:
        // a selection reaching into a table would take in whole cells.
        const int position = block.position();
        if (position > 0 && doc->characterAt(position - 1) == QChar::ParagraphSeparator)
            take(position - 1, position, block.charFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            take(fragment.position(), fragment.position() + fragment.length(), fragment.charFormat());
        }
    }

    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (const Span &span : spans) {
        cursor.setPosition(span.start);
        cursor.setPosition(span.end, QTextCursor::KeepAnchor);
        QTextCharFormat size;
        size.setFontPointSize(span.points);
        cursor.mergeCharFormat(size);
    }
    for (const Exact &run : exact) {
        cursor.setPosition(run.start);
        cursor.setPosition(run.end, QTextCursor::KeepAnchor);
        cursor.setCharFormat(run.format);
    }
    // Block formats no run reached: the first block's, and those of blocks
    // that start a frame or a table cell.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QTextCharFormat format = block.charFormat();
        const int pixels = format.hasProperty(QTextFormat::FontPixelSize) ? format.font().pixelSize() : 0;
        if (pixels <= 0)
            continue;
        QTextCharFormat inPoints = format;
        inPoints.clearProperty(QTextFormat::FontPixelSize);
        inPoints.setFontPointSize(pixels * 0.75);
        cursor.setPosition(block.position());
        cursor.setBlockCharFormat(inPoints);
    }
    cursor.endEditBlock();
}
} // namespace

QString HtmlReader::decode(const QByteArray &data, const QString &fallbackCharset)
{
    if (const auto bom = QStringConverter::encodingForData(data)) {
        QStringDecoder dec(*bom);
        return dec(data);
    }
    static const QRegularExpression meta(
        QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?([A-Za-z0-9_:.\\-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString head = QString::fromLatin1(data.left(4096));
    const auto m = meta.match(head);
    if (m.hasMatch()) {
        if (const auto text = CharsetDecoder::decode(data, m.captured(1)))
            return *text;
    }
    if (!fallbackCharset.isEmpty()) {
        if (const auto text = CharsetDecoder::decode(data, fallbackCharset))
            return *text;
    }
    return QString::fromUtf8(data);
}

bool HtmlReader::read(const QByteArray &data, SandboxedTextDocument *doc, QString *error,
                      const QString &fallbackCharset)
{
    const QString html = decode(data, fallbackCharset);
    if (nestingDepth(html) > MaxNesting) {
        *error = QStringLiteral("the HTML document is nested too deeply");
        return false;
    }
    // Qt builds every table's grid in one call: tables that would need too
    // many cells are refused before it starts.
    const HtmlTables tables(html);
    if (!tables.cells().withinLimit()) {
        *error = tables.cells().why();
        return false;
    }
    doc->setHtml(tables.html());
    pixelSizesToPoints(doc);
    return true;
}
