/*
 * Turns a stored e-mail message into a standalone HTML page or into plain text. Both conversions
 * read the whole file, parse it as MIME and collect the root headers, one Body per shown part and
 * the attachment names, then lay these out as headers, attachment names and the bodies in message
 * order. The HTML page escapes every header value and name, sanitizes each HTML body and carries a
 * content security policy; the text form strips tags from HTML bodies. Output goes through
 * QSaveFile, so it appears only once complete.
 */
#include "converters/email/EmailConverter.h"

#include "core/ConversionFailure.h"
#include "converters/email/EmailMessage.h"
#include "core/Errors.h"
#include "converters/email/HtmlSanitizer.h"
#include "converters/email/MIMEPart.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace ConversionEngine {

namespace {

// One body a mail reader shows: a text part, or the plain and HTML forms of
// one alternative group.
struct Body {
    // Either form may be absent; the HTML page uses html when present and plain otherwise, while
    // the text form does the reverse.
    std::optional<QString> plain;
    std::optional<QString> html;
};

struct ReadMessage {
    EmailMessage message;
    QList<Body> bodies;  // in the message's order
    // Attachment names as the root part reports them, shown in both outputs.
    QStringList names;
};

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(QStringLiteral("The file “%1” couldn’t be opened: %2")
                                .arg(QFileInfo(path).fileName(), file.errorString()));
    // A read error after a successful open is reported separately, so a short read never passes as
    // the whole message.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw PlatformError(QStringLiteral("The file “%1” couldn’t be read: %2")
                                .arg(QFileInfo(path).fileName(), file.errorString()));
    return bytes;
}

ReadMessage readMessage(const QString &input, const StepContext &context)
{
    context.logLine(QStringLiteral("Reading ") + QFileInfo(input).fileName());
    const QByteArray bytes = readWholeFile(input);
    // A file of no bytes is rejected as not an e-mail before parsing.
    if (bytes.isEmpty())
        throw ConversionFailure::invalidEmail();
    const MIMEPart root = MIMEPart::parse(bytes);
    QList<Body> bodies;
    for (const MIMEPart &part : root.shownParts())
        bodies.append(Body{part.firstBody("text/plain"), part.firstBody("text/html")});
    return ReadMessage{EmailMessage(root.headers()), bodies, root.attachmentNames()};
}

void writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // QSaveFile writes elsewhere and replaces the output only on commit, so any failure, a short
    // write included, leaves no partial file and throws with the file's name.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw PlatformError(QStringLiteral("The file “%1” couldn’t be saved: %2")
                                .arg(QFileInfo(path).fileName(), file.errorString()));
}

QString escapeHTML(QString text)
{
    // The ampersand goes first; replaced later, it would also turn the entities just written into
    // "&amp;lt;" and the like.
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    text.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return text;
}

bool isTrimmable(QChar c)
{
    const char16_t u = c.unicode();
    return c.isSpace() || (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString trimmedText(const QString &text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    // Scans in from both ends; an all-blank text ends with b equal to e and gives an empty string.
    while (b < e && isTrimmable(text[b]))
        ++b;
    while (e > b && isTrimmable(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

QString fileBaseName(const QString &path)
{
    // "a.b.eml" gives "a.b"; a name whose only dot is its first character, such as ".eml", is kept
    // whole.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// Removes script and style elements with their content: from "<script" or
// "<style" (any case, anything up to the next ">") to the nearest matching
// closing tag. An opening without a closing tag stays. One pass, with the
// next ">" and each closing tag remembered, so that many unclosed openings
// do not make the work quadratic.
QString removeScriptsAndStyles(const QString &html)
{
    static const QLatin1String names[] = {QLatin1String("script"), QLatin1String("style")};
    qsizetype nextGt = -2;                  // first ">" after the last candidate; -1 none
    qsizetype nextClose[2] = {-2, -2};      // last closing tag found per name; -1 none after it
    QString out;
    qsizetype copied = 0;
    qsizetype at = 0;
    while ((at = html.indexOf(QLatin1Char('<'), at)) >= 0) {
        int which = -1;
        for (int k = 0; k < 2; ++k)
            if (QStringView(html).sliced(at + 1).startsWith(names[k], Qt::CaseInsensitive))
                which = k;
        if (which < 0) {
            ++at;
            continue;
        }
        const qsizetype nameEnd = at + 1 + names[which].size();
        // A value of -2 means no search yet, so the first candidate always searches; a ">" found
        // earlier is reused while it lies past this opening's name.
        if (nextGt != -1 && nextGt < nameEnd)
            nextGt = html.indexOf(QLatin1Char('>'), nameEnd);
        if (nextGt < 0)
            break;  // no later opening can be complete either
        const QString closing = QLatin1String("</") + names[which] + QLatin1Char('>');
        qsizetype &close = nextClose[which];
        // A closing tag found before this opening's ">" belongs to an earlier opening and is
        // searched for again; -1 means none exists further on, so later openings of that name do
        // not search.
        if (close != -1 && close <= nextGt)
            close = html.indexOf(closing, nextGt + 1, Qt::CaseInsensitive);
        // Without a closing tag the opening is kept and the scan moves one character on.
        if (close < 0) {
            ++at;
            continue;
        }
        // Example: for "a<style>x</style>b" the "a" is copied, the whole element skipped, and
        // copying resumes after "</style>", giving "ab".
        out += QStringView(html).sliced(copied, at - copied);
        copied = at = close + closing.size();
    }
    out += QStringView(html).sliced(copied);
    return out;
}

// A header line as the page shows it: its first 64 KiB, then an ellipsis.
// Nobody reads further, and a line of many megabytes would take the page's
// layout minutes.
QString shownHeader(const QString &value)
{
    constexpr qsizetype limit = 64 * 1024;
    if (value.size() <= limit)
        return value;
    qsizetype cut = limit;
    // A cut right after a high surrogate would split a pair, so the cut moves back one and drops
    // the pair whole; a value of 70000 units with no pair at the cut keeps 65536 and gains "…".
    if (value.at(cut - 1).isHighSurrogate())
        --cut;
    return value.left(cut) + QChar(0x2026);
}

} // namespace

void convertEMLToHTML(const QString &input, const QString &output, const StepContext &context)
{
    const ReadMessage read = readMessage(input, context);

    // Cancellation is checked once after reading and again before the page is assembled, not
    // inside the loops.
    context.checkCancellation();
    // The title is the Subject, or the input's base name when there is none, shortened and escaped
    // like the header rows.
    const QString title = escapeHTML(shownHeader(read.message.value("Subject").value_or(fileBaseName(input))));

    QString rows;
    for (const auto &[label, value] : read.message.summaryHeaders())
        rows += QLatin1String("<tr><th>") + label + QLatin1String("</th><td>") + escapeHTML(shownHeader(value))
            + QLatin1String("</td></tr>\n");

    // An HTML form wins over a plain one; several bodies follow each other,
    // each HTML one in a block of its own.
    QStringList shown;
    for (const Body &part : read.bodies) {
        if (part.html) {
            const QString content = HtmlSanitizer::sanitize(bodyContent(*part.html));
            // A single HTML body is used bare; with two or more, each HTML one goes in its own
            // div, while plain ones always go in pre.
            shown.append(read.bodies.size() == 1 ? content : QLatin1String("<div>") + content + QLatin1String("</div>"));
        } else {
            shown.append(QLatin1String("<pre>") + escapeHTML(*part.plain) + QLatin1String("</pre>"));
        }
    }
    // When no part supplies a body, a fixed notice takes the bodies' place.
    const QString body = shown.isEmpty() ? QStringLiteral("<p><em>This email has no readable text.</em></p>")
                                         : shown.join(QLatin1Char('\n'));

    QStringList escapedNames;
    for (const QString &name : read.names)
        escapedNames.append(escapeHTML(name));
    const QString attachments = escapedNames.isEmpty()
        ? QString()
        : QLatin1String("<p class=\"attachments\">Attachments: ") + escapedNames.join(QLatin1String(", "))
            + QLatin1String("</p>");

    context.checkCancellation();
    QString page;
    // The extra 2048 covers the fixed markup around the rows and bodies.
    page.reserve(body.size() + rows.size() + 2048);
    page += QLatin1String("<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n");
    page += HtmlSanitizer::contentSecurityPolicyMeta() + QLatin1Char('\n');
    page += QLatin1String("<title>") + title + QLatin1String("</title>\n");
    page += QLatin1String(
        "<style>\n"
        "body { font: 15px/1.5 -apple-system, \"Helvetica Neue\", Arial, sans-serif; margin: 2em; color: #111; }\n"
        "table.headers { border-collapse: collapse; margin-bottom: 1.5em; }\n"
        "table.headers th { text-align: left; padding: 2px 12px 2px 0; color: #555; font-weight: 600; "
        "vertical-align: top; }\n"
        "table.headers td { padding: 2px 0; }\n"
        "pre { white-space: pre-wrap; font: inherit; }\n"
        ".attachments { color: #555; }\n"
        "hr { border: 0; border-top: 1px solid #ccc; margin: 1.5em 0; }\n"
        "</style>\n"
        "</head>\n"
        "<body>\n"
        "<table class=\"headers\">\n");
    page += rows;
    page += QLatin1String("</table>\n");
    page += attachments + QLatin1Char('\n');
    page += QLatin1String("<hr>\n");
    page += body;
    page += QLatin1String("\n</body>\n</html>");
    // UTF-8 bytes match the charset the page declares.
    writeAtomically(output, page.toUtf8());
}

void convertEMLToText(const QString &input, const QString &output, const StepContext &context)
{
    const ReadMessage read = readMessage(input, context);

    QStringList lines;
    // In the text form header values are written as decoded, without the length limit or escaping
    // of the HTML page.
    for (const auto &[label, value] : read.message.summaryHeaders())
        lines.append(label + QLatin1String(": ") + value);
    if (!read.names.isEmpty())
        lines.append(QLatin1String("Attachments: ") + read.names.join(QLatin1String(", ")));

    // A plain form wins over an HTML one; several bodies are separated by an
    // empty line.
    QStringList bodies;
    for (const Body &part : read.bodies) {
        // Trimmed after conversion, so a body that is only blanks or tags is dropped instead of
        // adding empty lines.
        const QString body = trimmedText(part.plain ? *part.plain : plainText(*part.html));
        if (!body.isEmpty())
            bodies.append(body);
    }
    // Headers, one blank line, then the bodies; with no bodies the text is the header lines
    // followed by three newlines.
    const QString text = lines.join(QLatin1Char('\n')) + QLatin1String("\n\n") + bodies.join(QLatin1String("\n\n"))
        + QLatin1Char('\n');
    writeAtomically(output, text.toUtf8());
}

QString bodyContent(const QString &html)
{
    // Example: "<html><body class=x>Hi</body></html>" gives "Hi"; without "<body" or its ">", the
    // HTML is returned whole.
    const qsizetype open = html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    if (open < 0)
        return html;
    const qsizetype gt = html.indexOf(QLatin1Char('>'), open);
    if (gt < 0)
        return html;
    const qsizetype close = html.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
    // The last "</body>" counts only if it lies after the opening tag's ">"; otherwise the content
    // runs to the end.
    const qsizetype end = close > gt ? close : html.size();
    return html.mid(gt + 1, end - gt - 1);
}

QString plainText(const QString &html)
{
    static const QRegularExpression breaks(QStringLiteral("(?i)<br\\s*/?>"));
    static const QRegularExpression blockEnds(QStringLiteral("(?i)</(p|div|tr|li|h[1-6])>"));
    static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
    static const QRegularExpression blankRuns(QStringLiteral("\\n{3,}"));
    // Script and style content goes first, or its text would survive tag stripping.
    QString text = removeScriptsAndStyles(html);
    // Line breaks and block ends become newlines before all other tags are stripped, so paragraphs
    // stay on separate lines.
    text.replace(breaks, QStringLiteral("\n"));
    text.replace(blockEnds, QStringLiteral("\n"));
    text.replace(tags, QString());
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // &amp; is decoded last, so "&amp;lt;" becomes "&lt;" and not "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    // Three or more newlines in a row collapse to one blank line.
    text.replace(blankRuns, QStringLiteral("\n\n"));
    return text;
}

} // namespace ConversionEngine
