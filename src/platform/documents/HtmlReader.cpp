#include "HtmlReader.h"

#include "platform/common/CharsetDecoder.h"
#include "SandboxedTextDocument.h"

#include <QRegularExpression>
#include <QStringDecoder>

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
    doc->setHtml(html);
    return true;
}
