/*
 * Parses a raw e-mail into a tree of MIME parts that all share one copy of the message bytes and
 * refer to their header and body text by spans into it. parse() wraps the text in a shared buffer
 * and calls parseSpan(), which finds the header block, reads the type, transfer encoding and
 * disposition, and for multipart types cuts the body into child spans with splitSpan() and parses
 * each in turn, down to maxDepth. Spans marked lineNormalized have their carriage returns removed
 * only when materialize() turns them into bytes. Body text is decoded on request by transfer
 * encoding, then charset. The search methods walk the finished tree for bodies, shown parts and
 * attachment names.
 */
#include "converters/email/MIMEPart.h"

#include "converters/email/ExtendedParameter.h"
#include "converters/email/MailCharsets.h"
#include "core/ConversionFailure.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Header text is trimmed of spaces and tabs only: other bytes above ASCII
// belong to raw 8-bit (UTF-8) header text.
QByteArrayView trimBlanks(QByteArrayView v)
{
    qsizetype b = 0;
    qsizetype e = v.size();
    while (b < e && isBlank(v[b]))
        ++b;
    while (e > b && isBlank(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

// Only runs of CR at either end go, so "ab\r" and "ab\r\r" both become "ab" while a CR inside the
// line stays; this lets CRLF lines compare like LF lines.
QByteArrayView stripCarriageReturns(QByteArrayView v)
{
    qsizetype b = 0;
    qsizetype e = v.size();
    while (b < e && v[b] == '\r')
        ++b;
    while (e > b && v[e - 1] == '\r')
        --e;
    return v.sliced(b, e - b);
}

bool startsWithNoCase(QByteArrayView text, QByteArrayView prefix)
{
    // The length test comes first so that first() is never asked for more bytes than the text
    // holds.
    return text.size() >= prefix.size() && text.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// '=' is left out here because decodeBase64() keeps padding apart and checks where it stands.
bool isBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Text from an encoded word or header as the bytes it stands for: one byte
// per character, or UTF-8 when a character does not fit in one byte.
QByteArray textBytes(const QString &text)
{
    // A single character above 0xFF sends the whole text to UTF-8; otherwise each character
    // becomes one byte, so U+00E9 gives the byte 0xE9.
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return text.toUtf8();
    return text.toLatin1();
}

// Walks the LF-separated lines of data[begin, end); the callback gets each
// line's start and end (without the LF) and returns false to stop.
template <typename F>
void forEachLine(const QByteArray &data, qsizetype begin, qsizetype end, F &&callback)
{
    const char *base = data.constData();
    qsizetype pos = begin;
    while (true) {
        // When the data ends in LF, pos reaches end and the callback still gets one last empty
        // line (end, end): "a\n" yields (0,1) and then (2,2).
        const void *hit = pos < end ? std::memchr(base + pos, '\n', size_t(end - pos)) : nullptr;
        const qsizetype lineEnd = hit ? static_cast<const char *>(hit) - base : end;
        if (!callback(pos, lineEnd) || !hit)
            return;
        pos = lineEnd + 1;
    }
}

// A line that parseHeaders() keeps: a name without blanks, then a colon.
bool isHeaderLine(QByteArrayView line)
{
    // Only the text before the first colon is judged, after trimming: "Subject : x" counts, "Not a
    // header: x" does not.
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return false;
    const QByteArrayView name = trimBlanks(line.first(colon));
    return !name.isEmpty() && !name.contains(' ') && !name.contains('\t');
}

// Where the header lines at the start of data[begin, end) stop when no blank
// line ends them: at the first line that is neither a header nor folded onto
// one. Returns the start of that line, or `end`.
qsizetype headerRunEnd(const QByteArray &data, qsizetype begin, qsizetype end)
{
    qsizetype stop = end;
    bool inHeader = false;
    // The first line can never be a fold, because inHeader starts false; once a line fails, stop
    // takes its start and the walk ends, and when every line passes, stop stays at end.
    forEachLine(data, begin, end, [&](qsizetype from, qsizetype to) {
        const QByteArrayView line = stripCarriageReturns(QByteArrayView(data.constData() + from, to - from));
        const bool folded = inHeader && !line.isEmpty() && isBlank(line[0]);
        inHeader = folded || isHeaderLine(line);
        if (!inHeader)
            stop = from;
        return inHeader;
    });
    return stop;
}

// "type/subtype", both tokens in the sense of RFC 2045.
bool isMediaType(QByteArrayView value)
{
    // Control bytes, space, DEL, bytes above ASCII and the tspecials all fail a token.
    const auto isToken = [](QByteArrayView token) {
        if (token.isEmpty())
            return false;
        for (const char c : token)
            if (uchar(c) <= 0x20 || uchar(c) >= 0x7F || QByteArrayView("()<>@,;:\\\"/[]?=").contains(c))
                return false;
        return true;
    };
    const qsizetype slash = value.indexOf('/');
    // slash > 0 demands a non-empty type, and because '/' is a tspecial, a second slash fails the
    // subtype: "text/plain/x" is rejected.
    return slash > 0 && isToken(value.first(slash)) && isToken(value.sliced(slash + 1));
}

// A parameter given plainly or in the extended forms of RFC 2231, as the
// bytes written (charset not applied).
std::optional<QByteArray> parameterBytes(const QHash<QByteArray, QByteArray> &parameters, const QByteArray &name)
{
    // Here the plain form is taken before the extended one whenever both are present.
    if (const auto plain = parameters.constFind(name); plain != parameters.cend())
        return *plain;
    return ExtendedParameter::bytes(parameters, name);
}

} // namespace

// --- parsing -----------------------------------------------------------------

MIMEPart MIMEPart::parse(const QByteArray &text)
{
    // Children keep this shared buffer, so spans stay valid for as long as any part lives; a
    // top-level span without a header becomes the exception.
    auto buffer = std::make_shared<const QByteArray>(text);
    std::optional<MIMEPart> part = parseSpan(buffer, Span{0, text.size(), false}, 0);
    if (!part)
        throw ConversionFailure::invalidEmail();
    return std::move(*part);
}

std::optional<MIMEPart> MIMEPart::parseSpan(const Buffer &buffer, Span span, int depth)
{
    const QByteArray &data = *buffer;
    const bool bodyPart = depth > 0;
    // The header block ends at the first blank line. Without one it ends at
    // the first line that is not a header, where the body begins.
    Span headerSpan{span.begin, span.end, span.lineNormalized};
    Span body{span.end, span.end, span.lineNormalized};
    bool blankLineFound = false;

    // A raw span is searched for a CRLF pair first, and only when none exists anywhere for an LF
    // pair; skip is the length of the pair found, so the body starts just after it.
    if (!span.lineNormalized) {
        const QByteArrayView view(data.constData() + span.begin, span.end - span.begin);
        qsizetype at = view.indexOf(QByteArrayView("\r\n\r\n"));
        qsizetype skip = 4;
        if (at < 0) {
            at = view.indexOf(QByteArrayView("\n\n"));
            skip = 2;
        }
        if (at >= 0) {
            headerSpan.end = span.begin + at;
            body.begin = span.begin + at + skip;
            blankLineFound = true;
        }
    } else {
        // Carriage returns at line ends do not count here. A body part that
        // starts with an empty line has no header lines at all.
        forEachLine(data, span.begin, span.end, [&](qsizetype from, qsizetype to) {
            if (!stripCarriageReturns(QByteArrayView(data.constData() + from, to - from)).isEmpty())
                return true;
            headerSpan.end = from == span.begin ? from : from - 1;
            body.begin = to < span.end ? to + 1 : span.end;
            blankLineFound = true;
            return false;
        });
    }
    if (!blankLineFound) {
        // Example: "A: 1\nhello" gives body.begin 5 and headerSpan.end 4, dropping the LF between
        // them.
        body.begin = headerRunEnd(data, span.begin, span.end);
        headerSpan.end = body.begin > span.begin && body.begin < span.end ? body.begin - 1 : body.begin;
    }

    MIMEPart part;
    part.m_headers = parseHeaders(materialize(data, headerSpan));
    if (part.m_headers.isEmpty()) {
        // The message itself needs a header; a body part without one is
        // plain text, all of it, unless it holds nothing but blanks.
        if (!bodyPart)
            return std::nullopt;
        // Header bytes that yielded no header belong to the body, so it restarts at the span
        // start; an empty header span (leading blank line) keeps the body after that line.
        if (headerSpan.end > headerSpan.begin)
            body.begin = span.begin;
        const QByteArrayView text(data.constData() + body.begin, body.end - body.begin);
        // A blank part returns nothing, and the parent's loop below then leaves it out of its
        // children.
        if (std::all_of(text.begin(), text.end(), [](char c) { return isBlank(c) || c == '\r' || c == '\n'; }))
            return std::nullopt;
    }

    // A type that does not parse reads as plain text; its parameters (the
    // charset) still apply.
    const std::optional<QByteArray> type = header(part.m_headers, "content-type");
    // With no Content-Type, "text/plain" is parsed instead, which gives no parameters and so no
    // charset.
    StructuredValue structured = parseParameters(type ? QByteArrayView(*type) : QByteArrayView("text/plain"));
    part.m_contentType = isMediaType(structured.value) ? std::move(structured.value) : QByteArray("text/plain");
    part.m_parameters = std::move(structured.parameters);

    const std::optional<QByteArray> encoding = header(part.m_headers, "content-transfer-encoding");
    // Lowercased so that "Base64" matches the comparisons in decodedText(); a missing header means
    // 7bit, which decodedText() passes through unchanged.
    part.m_transferEncoding = encoding ? encoding->trimmed().toLower() : QByteArray("7bit");

    part.m_disposition = header(part.m_headers, "content-disposition");
    part.m_buffer = buffer;
    part.m_body = body;

    // Read through parameterBytes() so that an RFC 2231 boundary also counts. A multipart at
    // maxDepth keeps its type but gets no children.
    const std::optional<QByteArray> boundary = parameterBytes(part.m_parameters, "boundary");
    if (part.m_contentType.startsWith("multipart/") && boundary && depth < maxDepth) {
        for (const Span &piece : splitSpan(data, body, *boundary))
            if (std::optional<MIMEPart> child = parseSpan(buffer, piece, depth + 1))
                part.m_children.append(std::move(*child));
    }
    return part;
}

// Every CR and every LF ends a line on its own, so CRLF leaves an empty piece that the i > start
// test skips. A line starting with a blank is joined to the one before with a single space; with
// nothing before it, it stands alone, and its trimmed name can still make it a header.
QList<MIMEHeader> MIMEPart::parseHeaders(QByteArrayView block)
{
    // Lines end at CR or LF only; empty lines are skipped.
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= block.size(); ++i) {
        if (i < block.size() && block[i] != '\r' && block[i] != '\n')
            continue;
        if (i > start) {
            const QByteArrayView line = block.sliced(start, i - start);
            if (isBlank(line[0]) && !lines.isEmpty()) {
                lines.last().append(' ').append(trimBlanks(line));
            } else {
                lines.append(line.toByteArray());
            }
        }
        start = i + 1;
    }

    QList<MIMEHeader> headers;
    for (const QByteArray &line : lines) {
        // Lines with no colon or with blanks inside the name are dropped; repeated names are all
        // kept, in order.
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArrayView name = trimBlanks(QByteArrayView(line).first(colon));
        if (name.isEmpty() || name.contains(' ') || name.contains('\t'))
            continue;
        headers.append({name.toByteArray(), trimBlanks(QByteArrayView(line).sliced(colon + 1)).toByteArray()});
    }
    return headers;
}

// The first header whose name matches in length and, ignoring case, in every byte wins.
std::optional<QByteArray> MIMEPart::header(const QList<MIMEHeader> &headers, QByteArrayView name)
{
    for (const MIMEHeader &h : headers)
        if (h.first.size() == name.size() && QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return std::nullopt;
}

// Every ';' splits, and empty pieces such as the one in "a;;b" are dropped; with no pieces at all
// the value is "text/plain".
MIMEPart::StructuredValue MIMEPart::parseParameters(QByteArrayView value)
{
    QList<QByteArrayView> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= value.size(); ++i) {
        if (i < value.size() && value[i] != ';')
            continue;
        if (i > start)
            pieces.append(trimBlanks(value.sliced(start, i - start)));
        start = i + 1;
    }
    StructuredValue result;
    if (pieces.isEmpty()) {
        result.value = "text/plain";
        return result;
    }
    result.value = pieces.first().toByteArray().toLower();
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QByteArrayView piece = pieces[i];
        // Pieces without '=' are ignored. Keys are lowercased but values keep their case, and a
        // repeated key replaces the earlier one: charset="UTF-8" gives charset -> UTF-8.
        const qsizetype eq = piece.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = trimBlanks(piece.first(eq)).toByteArray().toLower();
        QByteArrayView v = trimBlanks(piece.sliced(eq + 1));
        if (v.size() > 1 && v.front() == '"' && v.back() == '"')
            v = v.sliced(1, v.size() - 2);
        result.parameters.insert(key, v.toByteArray());
    }
    return result;
}

// --- multipart bodies --------------------------------------------------------

QList<MIMEPart::Span> MIMEPart::splitSpan(const QByteArray &data, Span body, QByteArrayView boundary)
{
    // Lines are compared after CRs and trailing blanks are cut. Text before the first delimiter is
    // never open and so is dropped, and the closing delimiter stops the walk, dropping whatever
    // follows it; "--b\nA: 1\n\nx\n--b--" yields the single span "A: 1\n\nx".
    const QByteArray delimiter = QByteArray("--").append(boundary);
    const QByteArray closing = delimiter + "--";
    QList<Span> parts;
    bool open = false;
    qsizetype partBegin = 0;
    qsizetype partEnd = 0;
    qsizetype lineCount = 0;
    forEachLine(data, body.begin, body.end, [&](qsizetype from, qsizetype to) {
        // Blanks after a delimiter are transport padding.
        QByteArrayView line = stripCarriageReturns(QByteArrayView(data.constData() + from, to - from));
        while (!line.isEmpty() && isBlank(line.back()))
            line.chop(1);
        if (line == QByteArrayView(closing))
            return false;
        if (line == QByteArrayView(delimiter)) {
            if (open)
                parts.append(Span{partBegin, lineCount > 0 ? partEnd : partBegin, true});
            open = true;
            lineCount = 0;
            return true;
        }
        if (open) {
            if (lineCount++ == 0)
                partBegin = from;
            partEnd = to;
        }
        return true;
    });
    // Without a closing delimiter, the open part is still kept, provided it has lines.
    if (open && lineCount > 0)
        parts.append(Span{partBegin, partEnd, true});
    return parts;
}

QList<QByteArray> MIMEPart::splitMultipart(const QByteArray &body, const QByteArray &boundary)
{
    QList<QByteArray> texts;
    // The body is treated as raw, so its parts come back with their CRs as written.
    for (const Span &span : splitSpan(body, Span{0, body.size(), false}, boundary))
        texts.append(materialize(body, span));
    return texts;
}

QByteArray MIMEPart::materialize(const QByteArray &data, Span span)
{
    const QByteArrayView view(data.constData() + span.begin, span.end - span.begin);
    // Raw spans and spans without CR are copied as they are; otherwise each line loses its outer
    // CRs and the lines are joined with LF, so "a\r\nb\r" becomes "a\nb".
    if (!span.lineNormalized || !view.contains('\r'))
        return view.toByteArray();
    QByteArray out;
    out.reserve(view.size());
    bool first = true;
    forEachLine(data, span.begin, span.end, [&](qsizetype from, qsizetype to) {
        if (!first)
            out.append('\n');
        first = false;
        out.append(stripCarriageReturns(QByteArrayView(data.constData() + from, to - from)));
        return true;
    });
    return out;
}

QByteArray MIMEPart::rawBody() const
{
    // A part that parse() did not build has no buffer and so an empty body.
    if (!m_buffer)
        return {};
    return materialize(*m_buffer, m_body);
}

// --- decoding ----------------------------------------------------------------

QByteArray MIMEPart::decodeQuotedPrintable(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = text[i];
        if (c != '=') {
            out.append(c);
            continue;
        }
        // "=\n", "=\r\n" and a bare "=\r" are soft line breaks and leave nothing.
        if (i + 1 < n && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (i + 1 < n && text[i + 1] == '\r') {
            ++i;
            if (i + 1 < n && text[i + 1] == '\n')
                ++i;
            continue;
        }
        // "=41" gives 'A'; an '=' without two hex digits after it stays literal, so "=4G" and a
        // trailing "=4" are kept as written.
        if (i + 2 < n) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.append(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.append('=');
    }
    return out;
}

std::optional<QByteArray> MIMEPart::decodeBase64(QByteArrayView text)
{
    // Line breaks and any other byte outside the alphabet are dropped before the length must come
    // to a multiple of four.
    QByteArray kept;
    kept.reserve(text.size());
    for (char c : text)
        if (isBase64Char(c) || c == '=')
            kept.append(c);
    if (kept.size() % 4 != 0)
        return std::nullopt;
    // Padding only at the very end, at most two bytes of it.
    const qsizetype firstPad = kept.indexOf('=');
    // "QQ==" passes and gives "A"; "QQ=A" fails because a non-'=' follows the first pad, and
    // "Q===" fails with three pads.
    if (firstPad >= 0) {
        if (kept.size() - firstPad > 2)
            return std::nullopt;
        for (qsizetype i = firstPad; i < kept.size(); ++i)
            if (kept[i] != '=')
                return std::nullopt;
    }
    const auto result = QByteArray::fromBase64Encoding(kept, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}

QString MIMEPart::string(QByteArrayView bytes, QByteArrayView charset)
{
    return MailCharsets::decode(bytes, charset);
}

std::optional<QString> MIMEPart::decodedText() const
{
    const QByteArray raw = rawBody();
    QByteArray bytes;
    // Only a base64 failure gives no text; 8bit, binary and unknown encodings pass through as they
    // are, and the charset defaults to utf-8.
    if (m_transferEncoding == "base64") {
        std::optional<QByteArray> decoded = decodeBase64(raw);
        if (!decoded)
            return std::nullopt;
        bytes = std::move(*decoded);
    } else if (m_transferEncoding == "quoted-printable") {
        bytes = decodeQuotedPrintable(raw);
    } else {
        bytes = raw;
    }
    const auto charset = m_parameters.constFind("charset");
    return string(bytes, charset != m_parameters.cend() ? charset->toLower() : QByteArray("utf-8"));
}

// Matches =?charset?B-or-Q?text?= anywhere in the value. Only blanks between two encoded words are
// dropped, so "=?utf-8?Q?a?= =?utf-8?Q?b?=" gives "ab", while blanks before the first word stay.
QString MIMEPart::decodeEncodedWords(const QString &value)
{
    if (!value.contains(QLatin1String("=?")))
        return value;
    static const QRegularExpression pattern(QStringLiteral("=\\?([^?]+)\\?([bBqQ])\\?([^?]*)\\?="));
    if (!pattern.isValid())
        return value;

    QString result;
    qsizetype cursor = 0;
    bool afterWord = false;
    QRegularExpressionMatchIterator it = pattern.globalMatch(value);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QStringView between = QStringView(value).sliced(cursor, match.capturedStart() - cursor);
        if (!(afterWord && between.trimmed().isEmpty()))
            result += between;

        QByteArray charset("utf-8");
        // The first non-empty piece before or after '*' is the charset, so "utf-8*en" gives
        // "utf-8"; a charset of only '*' keeps utf-8.
        for (const QString &piece : match.captured(1).split(QLatin1Char('*')))
            if (!piece.isEmpty()) {
                charset = piece.toUtf8();
                break;
            }
        std::optional<QByteArray> bytes;
        const QString encoded = match.captured(3);
        if (match.captured(2).compare(QLatin1String("b"), Qt::CaseInsensitive) == 0)
            bytes = decodeBase64(encoded.toUtf8());
        else
            bytes = decodeQuotedPrintable(textBytes(QString(encoded).replace(QLatin1Char('_'), QLatin1Char(' '))));
        // A B word that fails to decode stays in the result exactly as written; Q words always
        // decode.
        result += bytes ? string(*bytes, charset) : match.captured(0);
        afterWord = true;
        cursor = match.capturedEnd();
    }
    result += QStringView(value).sliced(cursor);
    return result;
}

// --- searches ----------------------------------------------------------------

bool MIMEPart::isAttachment() const
{
    return m_disposition && startsWithNoCase(*m_disposition, "attachment");
}

// The search is depth-first, this part before its children in order. An attachment's own body is
// skipped while its children are still searched, and type must be lowercase to match.
std::optional<QString> MIMEPart::firstBody(QByteArrayView type) const
{
    if (m_contentType == type && !isAttachment())
        return decodedText();
    for (const MIMEPart &child : m_children)
        if (std::optional<QString> text = child.firstBody(type))
            return text;
    return std::nullopt;
}

QList<MIMEPart> MIMEPart::shownParts() const
{
    QList<MIMEPart> parts;
    collectShownParts(parts);
    return parts;
}

// Attachments and everything under them are left out. Mixed and digest containers are opened; any
// other part is kept whole when some non-attachment text/plain or text/html body decodes somewhere
// inside it, so an alternative comes back as a single entry.
void MIMEPart::collectShownParts(QList<MIMEPart> &parts) const
{
    if (isAttachment())
        return;
    if (m_contentType == "multipart/mixed" || m_contentType == "multipart/digest") {
        for (const MIMEPart &child : m_children)
            child.collectShownParts(parts);
        return;
    }
    if (firstBody("text/plain") || firstBody("text/html"))
        parts.append(*this);
}

void MIMEPart::collectAttachmentNames(QStringList &names) const
{
    // A part is named when it is marked as an attachment, or when it is a leaf that is neither
    // text nor multipart.
    const bool named = isAttachment()
        || (m_children.isEmpty() && !m_contentType.startsWith("text/") && !m_contentType.startsWith("multipart/"));
    if (named) {
        // Without a disposition, parsing "" gives no parameters, and the lookups fall back to the
        // Content-Type name.
        const StructuredValue disposition = parseParameters(m_disposition ? QByteArrayView(*m_disposition) : "");
        // The extended form (RFC 2231) wins over a plain one beside it, as
        // mail programs write the plain one only for readers without it.
        auto plain = [](const QHash<QByteArray, QByteArray> &parameters, const QByteArray &key) -> std::optional<QString> {
            const auto it = parameters.constFind(key);
            if (it == parameters.cend())
                return std::nullopt;
            return decodeEncodedWords(MailCharsets::headerText(*it));
        };
        // Sources are tried in this order: extended filename, plain filename, extended name, plain
        // name. Plain values go through headerText() and then encoded-word decoding.
        std::optional<QString> name = ExtendedParameter::value(disposition.parameters, "filename");
        if (!name)
            name = plain(disposition.parameters, "filename");
        if (!name)
            name = ExtendedParameter::value(m_parameters, "name");
        if (!name)
            name = plain(m_parameters, "name");
        if (name)
            names.append(*name);
    }
    // Children are walked in every case, even below a part that is itself an attachment.
    for (const MIMEPart &child : m_children)
        child.collectAttachmentNames(names);
}

QStringList MIMEPart::attachmentNames() const
{
    QStringList names;
    collectAttachmentNames(names);
    return names;
}
