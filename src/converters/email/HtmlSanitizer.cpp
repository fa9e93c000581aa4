#include "converters/email/HtmlSanitizer.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Elements removed together with their content.
const QSet<QString> &droppedWithContent()
{
    static const QSet<QString> s = {"script", "iframe", "noembed", "noframes"};
    return s;
}

// Elements whose tags are removed; their content (if any) stays.
const QSet<QString> &droppedTags()
{
    static const QSet<QString> s = {"meta", "base", "link", "object", "embed", "applet", "param", "form", "frame",
                                    "frameset", "noscript", "xmp", "plaintext", "portal"};
    return s;
}

// Elements whose content the browser reads as text up to their end tag.
const QSet<QString> &rawTextElements()
{
    static const QSet<QString> s = {"script", "style", "textarea", "title", "iframe", "noembed", "noframes"};
    return s;
}

// Attributes that make the browser fetch something by themselves.
const QSet<QString> &loadingAttributes()
{
    static const QSet<QString> s = {"src", "background", "poster", "lowsrc", "dynsrc", "data", "codebase",
                                    "manifest", "icon", "profile", "longdesc"};
    return s;
}

// Attributes removed outright.
const QSet<QString> &droppedAttributes()
{
    static const QSet<QString> s = {"srcset", "imagesrcset", "ping", "formaction", "action", "http-equiv"};
    return s;
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
        || c == QLatin1Char('\f');
}

QString escapeAttribute(QString v)
{
    v.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    v.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    v.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return v;
}

// Position of the end tag `</name` (followed by a space, "/" or ">") at or
// after `from`, or -1.
qsizetype findEndTag(const QString &html, const QString &name, qsizetype from)
{
    const QString needle = QLatin1String("</") + name;
    qsizetype at = from;
    while ((at = html.indexOf(needle, at, Qt::CaseInsensitive)) >= 0) {
        const qsizetype after = at + needle.size();
        if (after >= html.size() || isSpace(html[after]) || html[after] == QLatin1Char('/')
            || html[after] == QLatin1Char('>'))
            return at;
        at = after;
    }
    return -1;
}

} // namespace

QString HtmlSanitizer::contentSecurityPolicyMeta()
{
    return QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                          "img-src data: cid:; style-src 'unsafe-inline'; font-src data:; "
                          "form-action 'none'; base-uri 'none'\">");
}

QString HtmlSanitizer::decodeReferences(const QString &text)
{
    // Named references that spell ASCII punctuation (enough to write any CSS
    // or URL syntax) and the everyday ones; others stay as written.
    struct Named {
        const char *name;
        char16_t character;
    };
    static const Named named[] = {
        {"amp", u'&'},    {"lt", u'<'},     {"gt", u'>'},      {"quot", u'"'},     {"apos", u'\''},  {"nbsp", 0xA0},
        {"Tab", u'\t'},   {"NewLine", u'\n'}, {"colon", u':'}, {"semi", u';'},     {"comma", u','},  {"period", u'.'},
        {"lpar", u'('},   {"rpar", u')'},   {"sol", u'/'},     {"bsol", u'\\'},    {"ast", u'*'},    {"midast", u'*'},
        {"excl", u'!'},   {"num", u'#'},    {"percnt", u'%'},  {"plus", u'+'},     {"equals", u'='}, {"quest", u'?'},
        {"commat", u'@'}, {"lsqb", u'['},   {"lbrack", u'['},  {"rsqb", u']'},     {"rbrack", u']'}, {"lcub", u'{'},
        {"lbrace", u'{'}, {"rcub", u'}'},   {"rbrace", u'}'},  {"lowbar", u'_'},   {"grave", u'`'},  {"verbar", u'|'},
        {"vert", u'|'},   {"dollar", u'$'}, {"Hat", u'^'},
    };
    // Numeric references to C1 controls mean Windows-1252 characters.
    static const char16_t c1[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                    0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    static const QRegularExpression reference(
        QStringLiteral("&(?:#([xX][0-9a-fA-F]+|[0-9]+);?|([A-Za-z][A-Za-z0-9]*);)"));

    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype cursor = 0;
    QRegularExpressionMatchIterator it = reference.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength(1) > 0) {
            out += QStringView(text).sliced(cursor, m.capturedStart() - cursor);
            const QString digits = m.captured(1);
            bool ok = false;
            uint code = digits.startsWith(QLatin1Char('x'), Qt::CaseInsensitive) ? digits.mid(1).toUInt(&ok, 16)
                                                                                 : digits.toUInt(&ok, 10);
            if (!ok || code == 0 || code >= 0x110000 || (code >= 0xD800 && code <= 0xDFFF))
                code = 0xFFFD;
            else if (code >= 0x80 && code <= 0x9F)
                code = c1[code - 0x80];
            const char32_t character = code;
            out += QString::fromUcs4(&character, 1);
            cursor = m.capturedEnd();
            continue;
        }
        const QStringView name = m.capturedView(2);
        const auto known = std::find_if(std::begin(named), std::end(named), [&](const Named &entry) {
            return name == QLatin1StringView(entry.name);
        });
        if (known == std::end(named))
            continue;  // stays as written
        out += QStringView(text).sliced(cursor, m.capturedStart() - cursor);
        out += QChar(known->character);
        cursor = m.capturedEnd();
    }
    out += QStringView(text).sliced(cursor);
    return out;
}

QString HtmlSanitizer::decodedForCheck(const QString &value)
{
    // Without the blanks and controls a browser ignores in a URL, so that
    // "jav&#x61;script:" or "java\tscript:" are recognised.
    const QString text = decodeReferences(value);
    QString out;
    for (QChar c : text)
        if (c.unicode() > 0x20 && c.unicode() != 0x7F)
            out += c;
    return out.toLower();
}

bool HtmlSanitizer::isSafeLink(const QString &value)
{
    const QString url = decodedForCheck(value);
    static const QRegularExpression scheme(QStringLiteral("^([a-z][a-z0-9+.\\-]*):"));
    const QRegularExpressionMatch m = scheme.match(url);
    if (!m.hasMatch())
        return true;  // relative address or fragment
    static const QSet<QString> allowed = {"http", "https", "mailto", "tel", "ftp", "cid", "mid", "news"};
    return allowed.contains(m.captured(1));
}

bool HtmlSanitizer::isEmbeddableSource(const QString &value)
{
    const QString url = decodedForCheck(value);
    return url.startsWith(QLatin1String("data:image/")) || url.startsWith(QLatin1String("cid:"));
}

QString HtmlSanitizer::decodeCssEscapes(const QString &css)
{
    if (!css.contains(QLatin1Char('\\')))
        return css;
    const auto hexValue = [](QChar c) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return int(u - u'0');
        if (u >= u'a' && u <= u'f')
            return int(u - u'a' + 10);
        if (u >= u'A' && u <= u'F')
            return int(u - u'A' + 10);
        return -1;
    };
    QString out;
    out.reserve(css.size());
    const qsizetype n = css.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (css[i] != QLatin1Char('\\')) {
            out += css[i];
            continue;
        }
        if (i + 1 >= n)
            break;  // a lone backslash at the end stands for nothing
        qsizetype j = i + 1;
        if (hexValue(css[j]) < 0) {
            // An escaped line break continues a string; any other character
            // stands for itself.
            if (css[j] != QLatin1Char('\n') && css[j] != QLatin1Char('\r') && css[j] != QLatin1Char('\f'))
                out += css[j];
            i = j;
            continue;
        }
        // Up to six hexadecimal digits and one optional blank after them.
        uint code = 0;
        for (; j < n && j < i + 7 && hexValue(css[j]) >= 0; ++j)
            code = code * 16 + uint(hexValue(css[j]));
        if (j < n && isSpace(css[j]))
            ++j;
        if (code == 0 || code >= 0x110000 || (code >= 0xD800 && code <= 0xDFFF))
            code = 0xFFFD;
        const char32_t character = code;
        out += QString::fromUcs4(&character, 1);
        i = j - 1;
    }
    return out;
}

std::optional<QString> HtmlSanitizer::sanitizeCss(const QString &css)
{
    // The text is checked as the browser will read it: character references
    // and CSS escapes decoded (either could spell any keyword below), then
    // comments removed, which could otherwise hide part of an address. No
    // backslash is left to start an escape the check has not seen.
    QString text = decodeCssEscapes(decodeReferences(css));
    static const QRegularExpression comment(QStringLiteral("/\\*.*?(?:\\*/|$)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    text.remove(QLatin1Char('\\'));
    text.remove(comment);
    text.remove(QLatin1Char('<'));
    static const QRegularExpression import(QStringLiteral("(?i)@import[^;]*;?"));
    static const QRegularExpression url(QStringLiteral("(?i)url\\s*+\\(\\s*+['\"]?+\\s*+(?!data:image/|cid:)[^)]*\\)"));
    static const QRegularExpression imageSet(QStringLiteral("(?i)(?:-webkit-)?image-set\\s*\\([^)]*\\)"));
    static const QRegularExpression expression(QStringLiteral("(?i)expression\\s*\\("));
    static const QRegularExpression script(QStringLiteral("(?i)(?:java|vb)script\\s*:"));
    text.replace(import, QString());
    text.replace(url, QStringLiteral("none"));
    text.replace(imageSet, QStringLiteral("none"));
    text.replace(expression, QStringLiteral("("));
    text.replace(script, QString());

    // Whatever still names a source other than an embedded picture (an
    // address cut off by the end of the text, a function the patterns above
    // do not know) loads it: such a style is not kept at all.
    static const QRegularExpression source(
        QStringLiteral("(?i)(?:@import|(?:url|image|image-set|src)\\s*+\\(\\s*+['\"]?+\\s*+(?!data:image/|cid:))"));
    if (source.match(text).hasMatch())
        return std::nullopt;
    return text;
}

bool HtmlSanitizer::keepAttribute(const QString &tag, Attribute &attribute)
{
    const QString name = attribute.name.toLower();
    static const QRegularExpression validName(QStringLiteral("^[a-z0-9_:.\\-]+$"));
    if (!validName.match(name).hasMatch() || name.startsWith(QLatin1String("on")) || droppedAttributes().contains(name))
        return false;
    if (name == QLatin1String("style")) {
        // The value is now the decoded text: escaped again when written.
        const std::optional<QString> css = sanitizeCss(attribute.value);
        if (!css)
            return false;
        attribute.value = *css;
        attribute.decoded = true;
        return true;
    }
    // SVG animation (<animate>, <set>) could write any link into an href,
    // past the checks below; an animation aimed at a link is dropped.
    if (name == QLatin1String("attributename")) {
        const QString target = decodedForCheck(attribute.value);
        return target != QLatin1String("href") && !target.endsWith(QLatin1String(":href"));
    }
    const bool isHref = name == QLatin1String("href") || name.endsWith(QLatin1String(":href"));
    const bool navigates = isHref && (tag == QLatin1String("a") || tag == QLatin1String("area"));
    if (navigates || name == QLatin1String("cite"))
        return isSafeLink(attribute.value);
    if (isHref || loadingAttributes().contains(name))
        return isEmbeddableSource(attribute.value)
            || (isHref && decodedForCheck(attribute.value).startsWith(QLatin1Char('#')));
    return true;
}

QString HtmlSanitizer::sanitize(const QString &html)
{
    QString out;
    out.reserve(html.size());
    const qsizetype n = html.size();
    qsizetype pos = 0;
    while (pos < n) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), pos);
        if (lt < 0) {
            out += QStringView(html).sliced(pos);
            break;
        }
        out += QStringView(html).sliced(pos, lt - pos);
        const QStringView rest = QStringView(html).sliced(lt);

        // Comments, declarations and processing instructions are not shown.
        if (rest.startsWith(QLatin1String("<!--"))) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), lt + 2);
            pos = end < 0 ? n : end + 3;
            continue;
        }
        if (rest.startsWith(QLatin1String("<!")) || rest.startsWith(QLatin1String("<?"))) {
            const qsizetype end = html.indexOf(QLatin1Char('>'), lt);
            pos = end < 0 ? n : end + 1;
            continue;
        }

        const bool closing = rest.size() > 1 && rest[1] == QLatin1Char('/');
        const qsizetype nameStart = lt + (closing ? 2 : 1);
        if (nameStart >= n || !isAsciiLetter(html[nameStart])) {
            out += QLatin1String("&lt;");
            pos = lt + 1;
            continue;
        }

        // Tag name, then attributes, as the browser's tokenizer reads them.
        qsizetype i = nameStart;
        while (i < n && !isSpace(html[i]) && html[i] != QLatin1Char('/') && html[i] != QLatin1Char('>'))
            ++i;
        const QString tagName = html.mid(nameStart, i - nameStart);
        const QString tag = tagName.toLower();
        QList<Attribute> attributes;
        bool selfClosing = false;
        bool complete = false;
        while (i < n) {
            while (i < n && (isSpace(html[i]) || html[i] == QLatin1Char('/'))) {
                selfClosing = html[i] == QLatin1Char('/');
                ++i;
            }
            if (i >= n)
                break;
            if (html[i] == QLatin1Char('>')) {
                complete = true;
                ++i;
                break;
            }
            selfClosing = false;
            Attribute attribute;
            const qsizetype attrStart = i;
            ++i;  // a first "=" belongs to the name
            while (i < n && !isSpace(html[i]) && html[i] != QLatin1Char('/') && html[i] != QLatin1Char('>')
                   && html[i] != QLatin1Char('='))
                ++i;
            attribute.name = html.mid(attrStart, i - attrStart);
            qsizetype j = i;
            while (j < n && isSpace(html[j]))
                ++j;
            if (j < n && html[j] == QLatin1Char('=')) {
                ++j;
                while (j < n && isSpace(html[j]))
                    ++j;
                attribute.hasValue = true;
                if (j < n && (html[j] == QLatin1Char('"') || html[j] == QLatin1Char('\''))) {
                    const qsizetype close = html.indexOf(html[j], j + 1);
                    if (close < 0) {
                        i = n;
                        break;
                    }
                    attribute.value = html.mid(j + 1, close - j - 1);
                    i = close + 1;
                } else {
                    const qsizetype valueStart = j;
                    while (j < n && !isSpace(html[j]) && html[j] != QLatin1Char('>'))
                        ++j;
                    attribute.value = html.mid(valueStart, j - valueStart);
                    i = j;
                }
            }
            attributes.append(attribute);
        }
        if (!complete) {
            // A tag cut off by the end of the text is never shown.
            break;
        }
        pos = i;

        if (closing) {
            if (!droppedTags().contains(tag) && !droppedWithContent().contains(tag))
                out += QLatin1String("</") + tagName + QLatin1Char('>');
            continue;
        }

        // Raw-text content runs to the matching end tag (or the end).
        QString content;
        const bool rawText = rawTextElements().contains(tag);
        if (rawText) {
            const qsizetype end = findEndTag(html, tag, pos);
            content = html.mid(pos, (end < 0 ? n : end) - pos);
            pos = end < 0 ? n : end;
        }
        if (droppedWithContent().contains(tag)) {
            if (pos < n) {
                const qsizetype gt = html.indexOf(QLatin1Char('>'), pos);
                pos = gt < 0 ? n : gt + 1;
            }
            continue;
        }
        if (droppedTags().contains(tag))
            continue;

        out += QLatin1Char('<') + tagName;
        for (Attribute &attribute : attributes) {
            if (!keepAttribute(tag, attribute))
                continue;
            out += QLatin1Char(' ') + attribute.name;
            if (attribute.hasValue)
                out += QLatin1String("=\"")
                    + escapeAttribute(attribute.decoded ? QString(attribute.value).replace(QLatin1Char('&'),
                                                                                          QLatin1String("&amp;"))
                                                        : attribute.value)
                    + QLatin1Char('"');
        }
        out += selfClosing ? QLatin1String("/>") : QLatin1String(">");
        if (rawText) {
            if (tag == QLatin1String("style")) {
                // Inside SVG or MathML the browser decodes references in a
                // style element; without any "&" both readings are the same.
                out += sanitizeCss(content).value_or(QString()).remove(QLatin1Char('&'));
            }
            else
                out += QString(content).replace(QLatin1Char('<'), QLatin1String("&lt;"));
        }
    }
    return out;
}
