// The MIME reader: framing, headers, parameters, multipart splitting,
// transfer encodings, charsets, encoded words and the body/attachment searches.
#include "core/ConversionFailure.h"
#include "converters/email/EmailMessage.h"
#include "converters/email/MIMEPart.h"

#include <QTest>

namespace {

// Flattens headers into "name=value" items joined by "|", keeping their order and any duplicates,
// so each framing row can check the whole header list with one string. For example, headers
// (A,1),(B,2) give "A=1|B=2". Both halves are read as UTF-8, so raw 8-bit header bytes are
// compared against QString::fromUtf8 expectations.
QString headerList(const QList<MIMEHeader> &headers)
{
    QStringList items;
    for (const MIMEHeader &h : headers)
        items.append(QString::fromUtf8(h.first) + QLatin1Char('=') + QString::fromUtf8(h.second));
    return items.join(QLatin1Char('|'));
}

// A multipart/mixed message: an alternative (plain + HTML), a text file
// attachment, an inline picture and a PDF whose name is an encoded word.
QByteArray mixedMessage()
{
    // The outer boundary is quoted and the inner one bare, so both parameter forms are covered.
    // The preamble and epilogue must not become children, which leaves the four outer parts that
    // bodiesAndAttachments counts. The notes.txt part is text/plain but marked as an attachment,
    // so firstBody("text/plain") has to pass over it and find the quoted-printable part inside the
    // alternative.
    return "From: a@example.org\n"
           "Content-Type: multipart/mixed; boundary=\"outer\"\n"
           "\n"
           "preamble text\n"
           "--outer\n"
           "Content-Type: multipart/alternative; boundary=inner\n"
           "\n"
           "--inner\n"
           "Content-Type: text/plain; charset=utf-8\n"
           "Content-Transfer-Encoding: quoted-printable\n"
           "\n"
           "Caf=C3=A9 plain\n"
           "--inner\n"
           "Content-Type: text/html; charset=utf-8\n"
           "Content-Transfer-Encoding: base64\n"
           "\n"
           "PHA+Q2Fmw6kgaHRtbDwvcD4=\n"
           "--inner--\n"
           "--outer\n"
           "Content-Type: text/plain; name=notes.txt\n"
           "Content-Disposition: attachment; filename=\"notes.txt\"\n"
           "\n"
           "not the body\n"
           "--outer\n"
           "Content-Type: image/png; name=\"logo.png\"\n"
           "Content-Disposition: inline\n"
           "Content-Transfer-Encoding: base64\n"
           "\n"
           "iVBORw0KGgo=\n"
           "--outer\n"
           "Content-Type: application/pdf\n"
           "Content-Disposition: attachment; filename=\"=?utf-8?Q?R=C3=A9sum=C3=A9?=.pdf\"\n"
           "\n"
           "%PDF\n"
           "--outer--\n"
           "epilogue\n";
}

// Builds a chain of nested multipart/mixed entities. Each level's only part is the next level's
// header block. The tail is prepended so the closing delimiters run innermost first. With levels=2
// the head is "...boundary=b0\n\n--b0\nContent-Type: multipart/mixed; boundary=b1\n\n--b1\n" and
// the tail is "\n--b1--\n\n--b0--\n". The leading Subject line gives the root a header line, so
// parse accepts it; with levels=0 the message is a single text/plain entity.
QByteArray nestedMessage(int levels)
{
    QByteArray head;
    QByteArray tail;
    for (int i = 0; i < levels; ++i) {
        const QByteArray b = "b" + QByteArray::number(i);
        head += "Content-Type: multipart/mixed; boundary=" + b + "\n\n--" + b + "\n";
        tail.prepend("\n--" + b + "--\n");
    }
    return "Subject: deep\n" + head + "Content-Type: text/plain\n\ninnermost" + tail;
}

} // namespace

// Each data-driven check is a pair of slots. The _data slot declares columns and rows, and the
// slot of the same name runs once per row. It reads each value with QFETCH, whose name and type
// must match the addColumn call.
class TestMIMEReader : public QObject {
    Q_OBJECT

private slots:
    void framing_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("headers");
        QTest::addColumn<QByteArray>("body");
        // The headers end at the blank line, and the body keeps its own line-ending bytes, here
        // the trailing "\n" or "\r\n".
        QTest::newRow("LF LF") << QByteArray("A: 1\nB: 2\n\nbody\n") << "A=1|B=2" << QByteArray("body\n");
        QTest::newRow("CRLF CRLF") << QByteArray("A: 1\r\nB: 2\r\n\r\nbody\r\n") << "A=1|B=2"
                                   << QByteArray("body\r\n");
        // When a CRLF CRLF separator exists it is chosen even though an LF LF comes first. The
        // earlier empty line then sits inside the header block and is dropped, so C still counts
        // as a header.
        QTest::newRow("CRLF CRLF wins over earlier LF LF")
            << QByteArray("A: 1\n\nC: 3\r\n\r\nbody") << "A=1|C=3" << QByteArray("body");
        // With no blank line the whole input is header text and the body is empty.
        QTest::newRow("no blank line: all header") << QByteArray("A: 1\nB: 2") << "A=1|B=2" << QByteArray();
        // The continuation's leading tab and space collapse into one space after "one", and the
        // trailing blanks are trimmed.
        QTest::newRow("folded with tab") << QByteArray("Subject: one\n\t two  \n\nx") << "Subject=one two"
                                         << QByteArray("x");
        QTest::newRow("folded across CRLF") << QByteArray("Subject: one\r\n two\r\n\r\n") << "Subject=one two"
                                            << QByteArray();
        // Three kinds of line are dropped: a line without a colon, a name containing a space, and
        // an empty name. "B:2" with no space after the colon is accepted. The repeated A keeps its
        // place after B instead of merging with the first A.
        QTest::newRow("bad lines dropped, order kept")
            << QByteArray("A: 1\nno colon here\nBad Name: x\n: empty\nB:2\nA: again\n\n") << "A=1|B=2|A=again"
            << QByteArray();
        // A bare CR ends a line just as LF does, so A and B are separate headers.
        QTest::newRow("lone CR ends a line") << QByteArray("A: 1\rB: 2\n\n") << "A=1|B=2" << QByteArray();
        // Header names are not case-folded, and values are trimmed only at their ends, so inner
        // runs of spaces stay.
        QTest::newRow("names keep case, values trimmed") << QByteArray("X-Thing:   v a l  \n\n") << "X-Thing=v a l"
                                                         << QByteArray();
        // Raw 8-bit UTF-8 header text: bytes 0x85 and 0xA0 belong to characters.
        QTest::newRow("raw UTF-8 kept whole") << QByteArray("From: \xC3\x85sa\nSubject: Voil\xC3\xA0\n\n")
                                              << QString::fromUtf8("From=Åsa|Subject=Voilà") << QByteArray();
    }
    // Besides headers and body, every framing row must also produce a leaf, since none of these
    // inputs is multipart.
    void framing()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, headers);
        QFETCH(QByteArray, body);
        const MIMEPart part = MIMEPart::parse(message);
        QCOMPARE(headerList(part.headers()), headers);
        QCOMPARE(part.rawBody(), body);
        QVERIFY(part.children().isEmpty());
    }

    // Each row has nothing usable before the body: empty input, a leading blank line, or no line
    // that parses as a header. A top-level entity like this is rejected, while a multipart child
    // without headers is accepted as plain text (see multipartChildren).
    void invalidEntities_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("starts with LF LF") << QByteArray("\n\nA: 1\n");
        QTest::newRow("starts with CRLF CRLF") << QByteArray("\r\n\r\nA: 1\r\n");
        QTest::newRow("no valid header line") << QByteArray("just text\nmore text\n\nbody");
    }
    void invalidEntities()
    {
        QFETCH(QByteArray, message);
        // parse must throw a ConversionFailure of kind invalidEmail. If it returns normally, QFAIL
        // ends the row as a failure, and the returned part is never used.
        try {
            MIMEPart::parse(message);
            QFAIL("parse accepted an entity without headers");
        } catch (const ConversionFailure &failure) {
            QCOMPARE(failure.kind(), ConversionFailure::Case::invalidEmail);
        }
    }

    void contentType_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<QByteArray>("encoding");
        // Without Content-Type the type defaults to text/plain, the transfer encoding to 7bit, and
        // there are no parameters.
        QTest::newRow("absent") << QByteArray("A: 1\n\n") << QByteArray("text/plain") << "" << QByteArray("7bit");
        // Type and encoding are lowercased and trimmed. The parameter name "Charset" becomes
        // "charset", but its value keeps its case and loses its quotes.
        QTest::newRow("case and quotes")
            << QByteArray("Content-Type: Text/HTML; Charset=\"ISO-8859-1\"\nContent-Transfer-Encoding:  Base64 \n\n")
            << QByteArray("text/html") << "charset=ISO-8859-1" << QByteArray("base64");
        // Parameter names fold case, so A=2 replaces a=1 and the stored value is 2. "junk" has no
        // "=" and adds nothing.
        QTest::newRow("later key wins, bare piece ignored")
            << QByteArray("Content-Type: text/plain; a=1; junk; A=2\n\n") << QByteArray("text/plain") << "a=2"
            << QByteArray("7bit");
        QTest::newRow("semicolon inside quotes splits")
            << QByteArray("Content-Type: image/png; name=\"a;b.png\"\n\n") << QByteArray("image/png")
            << "name=\"a" << QByteArray("7bit");
        // An empty Content-Type value falls back to the same defaults as an absent one.
        QTest::newRow("empty value") << QByteArray("Content-Type:\n\n") << QByteArray("text/plain") << ""
                                     << QByteArray("7bit");
    }
    void contentType()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, type);
        QFETCH(QString, parameters);
        QFETCH(QByteArray, encoding);
        const MIMEPart part = MIMEPart::parse(message);
        QCOMPARE(part.contentType(), type);
        QStringList items;
        // The parameters are gathered and sorted, so the expected string does not depend on the
        // order the container yields them.
        for (auto it = part.parameters().cbegin(); it != part.parameters().cend(); ++it)
            items.append(QString::fromUtf8(it.key()) + QLatin1Char('=') + QString::fromUtf8(it.value()));
        items.sort();
        QCOMPARE(items.join(QLatin1Char('|')), parameters);
        QCOMPARE(part.transferEncoding(), encoding);
    }

    void splitMultipart_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<QByteArray>>("pieces");
        // Text before the first delimiter and after the closing one is dropped, and that includes
        // the "--b" that follows the epilogue. The line break before a delimiter belongs to the
        // delimiter, so piece one ends at "x", not "x\n".
        QTest::newRow("preamble and epilogue") << QByteArray("pre\n--b\nA: 1\n\nx\n--b\nB: 2\n\ny\n--b--\nepi\n--b\nC: 3\n")
                                               << QList<QByteArray>{"A: 1\n\nx", "B: 2\n\ny"};
        // Without a closing delimiter the last piece runs to the end of the input and keeps its
        // final newline.
        QTest::newRow("missing close keeps last part") << QByteArray("--b\nA: 1\n\nx\n--b\nB: 2\n\ny\n")
                                                       << QList<QByteArray>{"A: 1\n\nx", "B: 2\n\ny\n"};
        // Lines are split on CRLF and rejoined with LF, so "A: 1\r\n\r\nx" comes back as "A:
        // 1\n\nx".
        QTest::newRow("CRLF lines rejoined with LF") << QByteArray("--b\r\nA: 1\r\n\r\nx\r\n--b--\r\n")
                                                     << QList<QByteArray>{"A: 1\n\nx"};
        // Back-to-back delimiters produce an empty piece. splitMultipart keeps it, and parse later
        // drops it as a child.
        QTest::newRow("two delimiters make an empty piece") << QByteArray("--b\n--b\nA: 1\n\nx\n--b--")
                                                            << QList<QByteArray>{"", "A: 1\n\nx"};
        // Only "--b" or "--b--", optionally followed by blanks, is a delimiter. "--bb" and "--b-x"
        // stay inside the piece's text.
        QTest::newRow("trailing text makes an ordinary line")
            << QByteArray("--b\nA: 1\n\nx\n--bb\n--b-x\n--b--\n") << QList<QByteArray>{"A: 1\n\nx\n--bb\n--b-x"};
        // Spaces and tabs after a delimiter or after the closing delimiter are ignored, with LF or
        // CRLF endings alike.
        QTest::newRow("blanks after a delimiter are transport padding")
            << QByteArray("--b \t\nA: 1\n\nx\n--b  \r\nB: 2\n\ny\n--b-- \nepilogue\n")
            << QList<QByteArray>{"A: 1\n\nx", "B: 2\n\ny"};
    }
    void splitMultipart()
    {
        QFETCH(QByteArray, body);
        QFETCH(QList<QByteArray>, pieces);
        // The boundary is passed without its leading dashes.
        QCOMPARE(MIMEPart::splitMultipart(body, "b"), pieces);
    }

    void multipartChildren()
    {
        // Empty parts are dropped; a part without header lines is plain text,
        // whole, and one without a blank line after its headers keeps the
        // text that follows them.
        const MIMEPart part = MIMEPart::parse("Content-Type: multipart/mixed; boundary=b\n\n"
                                              "--b\n--b\n\nno header: here? no\n--b\nnot a header\n\nbody\n"
                                              "--b\r\nContent-Type: text/plain\r\n\nkept\r\n"
                                              "--b\nContent-Type: text/html\n<p>after the header</p>\n--b--\r\n");
        QStringList texts;
        for (const MIMEPart &child : part.children())
            texts.append(QString::fromLatin1(child.contentType()) + QLatin1Char('=') + child.decodedText().value_or("?"));
        QCOMPARE(texts, (QStringList{"text/plain=no header: here? no", "text/plain=not a header\n\nbody",
                                     "text/plain=kept", "text/html=<p>after the header</p>"}));
        // The first kept child came from a piece that starts with a blank line. It has no headers,
        // yet its type still reports text/plain.
        QVERIFY(part.children()[0].headers().isEmpty());
        // Without a boundary a multipart has no children.
        QVERIFY(MIMEPart::parse("Content-Type: multipart/mixed\n\n--b\nA: 1\n\nx\n").children().isEmpty());
    }

    // Messages whose text a strict reading would lose: the body found is
    // the one a person sees in the message.
    void bodyRecovery_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("body");
        const QByteArray mixed = "Content-Type: multipart/mixed; boundary=b\n\n";
        // The piece opens with a blank line, so it has no headers, and its text becomes the
        // text/plain body.
        QTest::newRow("part without header lines") << mixed + "--b\n\nHello there\n--b--\n" << "Hello there";
        QTest::newRow("part of text only") << mixed + "--b\nHello there\nsecond line\n--b--\n"
                                           << "Hello there\nsecond line";
        // A part holding only whitespace is not taken as the body; the search continues to the
        // next part.
        QTest::newRow("blank part ahead of the text") << mixed + "--b\n\n  \n--b\n\nreal text\n--b--\n"
                                                      << "real text";
        // "text" has no subtype, so the type falls back to text/plain, but the charset parameter
        // still decodes the final byte as é.
        QTest::newRow("type without subtype keeps its charset")
            << QByteArray("Subject: s\nContent-Type: text; charset=iso-8859-1\n\ncaf\xe9") << QString::fromUtf8("café");
        // "text/" does not parse as a type, yet the part is still read as a text/plain body.
        QTest::newRow("type that does not parse, in a part")
            << mixed + "--b\nContent-Type: text/\n\nbody text\n--b--\n" << "body text";
        // The boundary is given in extended form, as charset'language'value with percent escapes.
        // "%20" turns "a%20b" into the boundary "a b" that the delimiters use.
        QTest::newRow("RFC 2231 boundary") << QByteArray("Content-Type: multipart/alternative; boundary*=us-ascii'en'a%20b\n\n"
                                                         "--a b\nContent-Type: text/plain\n\nfrom 2231\n--a b--\n")
                                           << "from 2231";
        // The numbered pieces are joined in index order. boundary*0 is a plain quoted "pa", and
        // boundary*1* is percent-decoded to "rt=1", so together they give the "part=1" used in the
        // delimiters.
        QTest::newRow("RFC 2231 boundary in pieces")
            << QByteArray("Content-Type: multipart/mixed; boundary*0=\"pa\"; boundary*1*=rt%3D1\n\n"
                          "--part=1\nContent-Type: text/plain\n\npieces\n--part=1--\n")
            << "pieces";
        QTest::newRow("delimiters with transport padding")
            << QByteArray("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b  \r\nContent-Type: text/plain\r\n\r\n"
                          "padded\r\n--b--\t\r\n")
            << "padded";
        // The header block stops at the first line that is neither a header nor a continuation.
        // The folded Subject still belongs to the headers, while "Hello" starts the body. The
        // later "world:" line stays body text, and so does the final newline.
        QTest::newRow("header block without a blank line")
            << QByteArray("Subject: s\n folded\nContent-Type: text/plain\nHello\nworld: not a header after text\n")
            << "Hello\nworld: not a header after text\n";
        // With two text/plain parts, the one that comes first in document order is returned.
        QTest::newRow("well-formed message unchanged")
            << QByteArray("Subject: s\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\n"
                          "first\n--b\nContent-Type: text/plain\n\nsecond\n--b--\n")
            << "first";
    }
    void bodyRecovery()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, body);
        QCOMPARE(MIMEPart::parse(message).firstBody("text/plain"), body);
    }

    void quotedPrintable_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");
        // "=3D" becomes "=", and hex digits are accepted in either case, so "c3" decodes like
        // "C3".
        QTest::newRow("hex escape") << QByteArray("a=3Db=c3=A9") << QByteArray("a=b\xC3\xA9");
        QTest::newRow("soft break LF") << QByteArray("soft=\nbreak") << QByteArray("softbreak");
        QTest::newRow("soft break CRLF") << QByteArray("soft=\r\nbreak") << QByteArray("softbreak");
        // A soft line break is removed whether it ends in LF, CRLF or a lone CR.
        QTest::newRow("soft break lone CR") << QByteArray("soft=\rbreak") << QByteArray("softbreak");
        // An "=" not followed by two hex digits is copied literally, together with what follows.
        QTest::newRow("non-hex stays") << QByteArray("=ZZ=G1") << QByteArray("=ZZ=G1");
        QTest::newRow("last byte") << QByteArray("end=") << QByteArray("end=");
        // An "=" as the last byte, or with only one byte after it, cannot form an escape and is
        // kept.
        QTest::newRow("one byte after") << QByteArray("end=4") << QByteArray("end=4");
        // The first "=" is followed by "=4", which is not hex, so it is emitted as-is. Decoding
        // resumes at the second "=", and "=41" becomes "A", giving "=A".
        QTest::newRow("escape then literal") << QByteArray("==41") << QByteArray("=A");
    }
    void quotedPrintable()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        QCOMPARE(MIMEPart::decodeQuotedPrintable(input), output);
    }

    void decodedText_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("present");
        QTest::newRow("base64 with line breaks and junk")
            << QByteArray("Content-Transfer-Encoding: base64\n\nSGVs\r\nbG8g*d29y\n bGQ=\n") << "Hello world" << true;
        QTest::newRow("broken base64 has no text")
            << QByteArray("Content-Transfer-Encoding: base64\n\nSGVsbG8\n") << "" << false;
        // The quoted-printable escape is undone first, and the resulting byte is then read in the
        // declared charset.
        QTest::newRow("quoted-printable latin-1")
            << QByteArray("Content-Type: text/plain; charset=ISO-8859-1\nContent-Transfer-Encoding: quoted-printable\n\n"
                          "caf=E9")
            << QString::fromUtf8("café") << true;
        // With no Content-Type the bytes are read as UTF-8.
        QTest::newRow("7bit utf-8 default") << QByteArray("A: 1\n\n\xC3\xA9t\xC3\xA9") << QString::fromUtf8("été")
                                            << true;
        // An unrecognised transfer encoding leaves the body bytes as they are.
        QTest::newRow("unknown encoding reads bytes")
            << QByteArray("Content-Transfer-Encoding: x-uuencode\n\nplain") << "plain" << true;
    }
    void decodedText()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, text);
        QFETCH(bool, present);
        const std::optional<QString> decoded = MIMEPart::parse(message).decodedText();
        QCOMPARE(decoded.has_value(), present);
        // The text is compared only when a value is expected, since dereferencing an empty
        // optional is not allowed.
        if (present)
            QCOMPARE(*decoded, text);
    }

    void charsets_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<QString>("text");
        // A US-ASCII label is read as UTF-8, so 8-bit bytes in mislabelled text survive.
        QTest::newRow("US-ASCII as UTF-8") << QByteArray("\xC3\xA9") << QByteArray("US-ASCII") << QString::fromUtf8("é");
        QTest::newRow("UTF8") << QByteArray("\xE2\x82\xAC") << QByteArray("UTF8") << QString::fromUtf8("€");
        // Bytes that are invalid UTF-8 fall back to Latin-1, so a lone E9 byte becomes é.
        QTest::newRow("invalid UTF-8 reads Latin-1") << QByteArray("caf\xE9") << QByteArray("utf-8")
                                                     << QString::fromUtf8("café");
        QTest::newRow("latin1") << QByteArray("\xE9") << QByteArray("latin1") << QString::fromUtf8("é");
        // windows-1252 differs from Latin-1 in the 0x80–0x9F range. These bytes must come out as
        // the euro sign, curly quotes and a dash.
        QTest::newRow("windows-1252") << QByteArray("\x80 \x93q\x94 \x97") << QByteArray("windows-1252")
                                      << QString::fromUtf8("€ “q” —");
        QTest::newRow("cp1251") << QByteArray("\xcf\xf0\xe8") << QByteArray("cp1251") << QString::fromUtf8("При");
        QTest::newRow("ISO-8859-9") << QByteArray("\xDD\xFE") << QByteArray("ISO-8859-9") << QString::fromUtf8("İş");
        // latin5 is an alias of ISO-8859-9 and must give the same result for the same bytes.
        QTest::newRow("latin5") << QByteArray("\xDD\xFE") << QByteArray("latin5") << QString::fromUtf8("İş");
        QTest::newRow("latin2") << QByteArray("\xB1") << QByteArray("latin2") << QString::fromUtf8("ą");
        QTest::newRow("KOI8-R via iconv") << QByteArray("\xf0\xd2\xc9\xd7\xc5\xd4") << QByteArray("KOI8-R")
                                          << QString::fromUtf8("Привет");
        QTest::newRow("ISO-2022-JP via iconv") << QByteArray("\x1b$B$3$s$K$A$O\x1b(B") << QByteArray("ISO-2022-JP")
                                               << QString::fromUtf8("こんにちは");
        // The length 6 is needed because the data contains NUL bytes, and the const char*
        // constructor would stop at the first one. The byte order mark selects little-endian.
        QTest::newRow("utf-16 with BOM") << QByteArray("\xFF\xFEh\0i\0", 6) << QByteArray("utf-16") << "hi";
        QTest::newRow("unknown name reads UTF-8") << QByteArray("\xC3\xA9") << QByteArray("x-no-such-charset")
                                                  << QString::fromUtf8("é");
        // For an unknown name, the UTF-8 reading is tried first and Latin-1 is used when that
        // fails, as in the row above and this one.
        QTest::newRow("unknown name, invalid UTF-8") << QByteArray("\xE9") << QByteArray("x-no-such-charset")
                                                     << QString::fromUtf8("é");
        // A name with a "//IGNORE" suffix is not accepted as a charset, so the bytes take the
        // unknown-name path and read as UTF-8.
        QTest::newRow("iconv options are not names") << QByteArray("\xC3\xA9") << QByteArray("latin1//IGNORE")
                                                     << QString::fromUtf8("é");
        QTest::newRow("bytes invalid in KOI8-free charset fall back")
            << QByteArray("\x81") << QByteArray("windows-1252") << QString(QChar(0x81));
    }
    void charsets()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, charset);
        QFETCH(QString, text);
        // string is static and takes the charset label as raw bytes, exactly as it appears in a
        // header parameter.
        QCOMPARE(MIMEPart::string(bytes, charset), text);
    }

    void encodedWords_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("decoded");
        // Whitespace between two adjacent encoded words is dropped, so the words join with no
        // space.
        QTest::newRow("adjacent B words joined") << "=?utf-8?B?SGVsbG8=?= =?utf-8?B?V29ybGQ=?=" << "HelloWorld";
        // A run of several blanks between encoded words is dropped just like a single space.
        QTest::newRow("folded gap between words") << "=?utf-8?q?a?=   =?utf-8?q?b?=" << "ab";
        // Whitespace between plain text and an encoded word is kept on both sides.
        QTest::newRow("plain text keeps its space") << "Re: =?utf-8?Q?caf=C3=A9?= ok" << QString::fromUtf8("Re: café ok");
        QTest::newRow("Q underscore") << "=?utf-8?q?a_b_c?=" << "a b c";
        // If the word's base64 payload does not decode, the whole word is left as written, along
        // with the text around it.
        QTest::newRow("broken B stays as written") << "x =?utf-8?B?SGVsbG8?= y" << "x =?utf-8?B?SGVsbG8?= y";
        // A "*en" language suffix on the charset is ignored when the charset is looked up.
        QTest::newRow("language suffix dropped") << "=?utf-8*en?Q?x?=" << "x";
        QTest::newRow("windows-1252 Q") << "=?windows-1252?Q?=80_5?=" << QString::fromUtf8("€ 5");
        QTest::newRow("ISO-2022-JP B") << "=?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?="
                                       << QString::fromUtf8("こんにちは");
        QTest::newRow("KOI8-R B") << "=?koi8-r?B?8NLJ18XU?=" << QString::fromUtf8("Привет");
        // A lone "=" or "?" that does not form "=?...?=" passes through unchanged.
        QTest::newRow("no encoded word") << "plain = ? text" << "plain = ? text";
        // Without the closing "?=" the text is not an encoded word and stays as it is.
        QTest::newRow("unterminated word") << "=?utf-8?q?abc" << "=?utf-8?q?abc";
    }
    void encodedWords()
    {
        QFETCH(QString, value);
        QFETCH(QString, decoded);
        QCOMPARE(MIMEPart::decodeEncodedWords(value), decoded);
    }

    void headerValues_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("summary");
        QTest::newRow("fixed labels and order")
            << QByteArray("SUBJECT: s\nfrom: f\nX-Other: o\ncc: c\nDate: d\n\n") << "From=f|Cc=c|Date=d|Subject=s";
        // A Subject that is present but empty still appears with an empty value. To is listed
        // before Subject.
        QTest::newRow("empty value present") << QByteArray("Subject:\nTo: t\n\n") << "To=t|Subject=";
        QTest::newRow("raw UTF-8 names and subjects")
            << QByteArray("From: \xC3\x85sa <asa@example.org>\nSubject: Voil\xC3\xA0\n\n")
            << QString::fromUtf8("From=Åsa <asa@example.org>|Subject=Voilà");
        QTest::newRow("raw UTF-8 Cyrillic")
            << QByteArray("Subject: \xd0\xa0\xd0\xb0\xd0\xb4 \xd1\x82\xd0\xb8\xd1\x85\xd0\xb8\xd0\xb9\n\n")
            << QString::fromUtf8("Subject=Рад тихий");
        // Raw header bytes that are not valid UTF-8 are read as Latin-1.
        QTest::newRow("raw windows-1252 reads Latin-1") << QByteArray("Subject: caf\xe9\n\n")
                                                        << QString::fromUtf8("Subject=café");
        QTest::newRow("encoded word after repair")
            << QByteArray("Subject: =?utf-8?B?w6k=?= \xC3\xA0\n\n") << QString::fromUtf8("Subject=é à");
    }
    void headerValues()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, summary);
        // EmailMessage is built only from the root's header list. Body and children play no part
        // in the summary.
        const EmailMessage email(MIMEPart::parse(message).headers());
        QStringList items;
        // summaryHeaders yields (label, value) pairs in display order.
        for (const auto &[label, value] : email.summaryHeaders())
            items.append(label + QLatin1Char('=') + value);
        QCOMPARE(items.join(QLatin1Char('|')), summary);
    }

    void bodiesAndAttachments()
    {
        const MIMEPart root = MIMEPart::parse(mixedMessage());
        // The four children are the alternative, notes.txt, logo.png and the PDF; the preamble and
        // epilogue add none.
        QCOMPARE(root.children().size(), 4);
        // firstBody descends into the nested alternative. The plain part is quoted-printable and
        // the HTML part base64, and both are decoded and read as UTF-8.
        QCOMPARE(root.firstBody("text/plain"), QString::fromUtf8("Café plain"));
        QCOMPARE(root.firstBody("text/html"), QString::fromUtf8("<p>Café html</p>"));
        // Names are listed in document order. The inline image counts too: it has no filename, so
        // its name comes from the Content-Type parameter. The PDF's filename is an encoded word
        // and is reported decoded.
        QCOMPARE(root.attachmentNames(), (QStringList{"notes.txt", "logo.png", QString::fromUtf8("Résumé.pdf")}));
        // A type that no part has gives an empty optional.
        QVERIFY(!root.firstBody("text/enriched"));
    }

    void attachmentTextIsNeverTheBody()
    {
        const MIMEPart root = MIMEPart::parse("Content-Type: multipart/mixed; boundary=b\n\n"
                                              "--b\nContent-Type: text/plain\nContent-Disposition: ATTACHMENT; "
                                              "filename=a.txt\n\nattached\n--b--\n");
        // The disposition value is matched case-insensitively. Text in an attachment is never
        // returned as the body, but its filename is still listed.
        QVERIFY(!root.firstBody("text/plain"));
        QCOMPARE(root.attachmentNames(), QStringList{"a.txt"});
    }

    // Names given only in RFC 2231's extended form: one encoded value, or
    // numbered pieces, encoded or not; the extended form wins over a plain
    // one; unknown charsets and stray "%" do not lose the name.
    void extendedAttachmentNames_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QString>("expected");
        // The extended form is charset, an empty language, then a percent-encoded value.
        QTest::newRow("filename*, UTF-8") << QByteArray("Content-Disposition: attachment; filename*=UTF-8''R%C3%A9sum%C3%A9.pdf")
                                          << QString::fromUtf8("Résumé.pdf");
        QTest::newRow("filename*, quoted, language") << QByteArray("Content-Disposition: attachment; filename*=\"iso-8859-1'fr'caf%E9.txt\"")
                                                     << QString::fromUtf8("café.txt");
        // The numbered pieces are joined in index order across folded header lines. *0* and *2*
        // are percent-decoded using the charset named in piece 0, while the quoted *1 is taken
        // literally, leading space included.
        QTest::newRow("pieces, mixed") << QByteArray("Content-Disposition: attachment;\n filename*0*=UTF-8''%C3%BCber;\n filename*1=\" long name\";\n filename*2*=%2Epdf")
                                       << QString::fromUtf8("über long name.pdf");
        // When both filename and filename* are present, the extended value is used and the plain
        // one is ignored.
        QTest::newRow("extended wins over plain") << QByteArray("Content-Disposition: attachment; filename=plain.txt; filename*=UTF-8''%E2%82%AC.txt")
                                                  << QString::fromUtf8("€.txt");
        // An extended name on Content-Type serves when there is no Content-Disposition at all.
        QTest::newRow("name* on the type") << QByteArray("Content-Type: application/pdf; name*=UTF-8''na%C3%AFve.pdf")
                                           << QString::fromUtf8("naïve.pdf");
        // "%.t" is not a valid escape, so the "%" is kept instead of the name being lost.
        QTest::newRow("stray percent") << QByteArray("Content-Disposition: attachment; filename*=UTF-8''100%.txt") << "100%.txt";
    }
    void extendedAttachmentNames()
    {
        QFETCH(QByteArray, headers);
        QFETCH(QString, expected);
        // Rows that start with Content-Type are used as the attachment's whole header block. Other
        // rows get an application/octet-stream type in front. The leading text/plain part has no
        // name, so exactly one name is expected.
        const MIMEPart root = MIMEPart::parse("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nbody\n"
                                              "--b\n" + (headers.startsWith("Content-Type") ? headers : "Content-Type: application/octet-stream\n" + headers)
                                              + "\n\ndata\n--b--\n");
        QCOMPARE(root.attachmentNames(), QStringList{expected});
    }

    void brokenBodyFallsToNextSibling()
    {
        const MIMEPart root = MIMEPart::parse("Content-Type: multipart/alternative; boundary=b\n\n"
                                              "--b\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\n"
                                              "!!!\nabc\n--b\nContent-Type: text/plain\n\nsecond\n--b--\n");
        // The first part's base64 yields no text, so firstBody moves on to the next sibling rather
        // than returning nothing.
        QCOMPARE(root.firstBody("text/plain"), QStringLiteral("second"));
    }

    void nestingIsBounded_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("found");
        QTest::newRow("ordinary depth") << 10 << true;
        // A message nested exactly maxDepth levels deep still yields its body, and one level more
        // hides it.
        QTest::newRow("at the bound") << MIMEPart::maxDepth << true;
        QTest::newRow("beyond the bound") << MIMEPart::maxDepth + 1 << false;
        // A very deep message must still be parsed in reasonable time and simply yield no body.
        QTest::newRow("crafted depth") << 20000 << false;
    }
    void nestingIsBounded()
    {
        QFETCH(int, levels);
        QFETCH(bool, found);
        const MIMEPart root = MIMEPart::parse(nestedMessage(levels));
        // The found flag and the text are checked separately, so a missing body fails on has_value
        // before anything is dereferenced.
        QCOMPARE(root.firstBody("text/plain").has_value(), found);
        if (found)
            QCOMPARE(*root.firstBody("text/plain"), QStringLiteral("innermost"));
    }
};

// QTEST_GUILESS_MAIN supplies a main that runs every private slot without a GUI application. The
// .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestMIMEReader)
#include "tst_mimereader.moc"
