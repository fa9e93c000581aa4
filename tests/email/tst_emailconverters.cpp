// The e-mail converters: page and text layout, the HTML helpers, the
// sanitizing of hostile HTML, and messages made by Python's email package
// checked against Python's own reading of them.
#include "EmailTestSupport.h"

#include "core/ConversionFailure.h"
#include "converters/email/EmailConverter.h"
#include "core/Errors.h"
#include "converters/email/HtmlSanitizer.h"

#include <QJsonArray>

using namespace EmailTestSupport;

// Drives the e-mail converters end to end, and their helpers directly, with Qt Test. The convert
// helper writes each message into one temporary directory that every slot shares. It then runs the
// HTML or text conversion and returns the output file as UTF-8, so most slots compare or search
// whole converted documents. Each table-driven slot pairs a _data function, which adds columns and
// rows, with a slot that fetches one row per run; bodyContent, plainText and sanitize are checked
// as pure string functions. The Python slot builds its messages once into a static directory and
// derives every expectation from the JSON object that generateMessages returns.
class TestEmailConverters : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes the message under name, so calls with the default name overwrite one another's input.
    // The output path is the input path plus ".html" or ".txt", e.g. msg.eml.html. The recorded
    // log is gathered but not checked here.
    QString convert(const QByteArray &message, bool html, const QString &name = QStringLiteral("msg.eml"))
    {
        const QString input = writeFile(m_dir, name, message);
        const QString output = input + (html ? QStringLiteral(".html") : QStringLiteral(".txt"));
        // Removing the old output keeps a conversion that writes nothing from returning the file
        // an earlier call left under the same name.
        QFile::remove(output);
        QStringList log;
        if (html)
            ConversionEngine::convertEMLToHTML(input, output, recordingContext(&log));
        else
            ConversionEngine::convertEMLToText(input, output, recordingContext(&log));
        return QString::fromUtf8(readFile(output));
    }

private slots:
    void wholePage()
    {
        // The subject's ampersand and the body's angle brackets must come out escaped in the
        // title, in the header cell and inside the pre block.
        const QString page = convert("From: Ann <ann@example.org>\nSubject: Hi & bye\n\nline <1>\n", true);
        // The policy meta line is inserted through %1, so this comparison follows whatever the
        // sanitizer emits; everything else must match byte for byte.
        const QString expected = QStringLiteral(
            "<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
            "%1\n"
            "<title>Hi &amp; bye</title>\n<style>\n"
            "body { font: 15px/1.5 -apple-system, \"Helvetica Neue\", Arial, sans-serif; margin: 2em; color: #111; }\n"
            "table.headers { border-collapse: collapse; margin-bottom: 1.5em; }\n"
            "table.headers th { text-align: left; padding: 2px 12px 2px 0; color: #555; font-weight: 600; "
            "vertical-align: top; }\n"
            "table.headers td { padding: 2px 0; }\n"
            "pre { white-space: pre-wrap; font: inherit; }\n"
            ".attachments { color: #555; }\n"
            "hr { border: 0; border-top: 1px solid #ccc; margin: 1.5em 0; }\n"
            "</style>\n</head>\n<body>\n<table class=\"headers\">\n"
            "<tr><th>From</th><td>Ann &lt;ann@example.org&gt;</td></tr>\n"
            "<tr><th>Subject</th><td>Hi &amp; bye</td></tr>\n"
            "</table>\n\n<hr>\n<pre>line &lt;1&gt;\n</pre>\n</body>\n</html>")
                                     .arg(HtmlSanitizer::contentSecurityPolicyMeta());
        QCOMPARE(page, expected);
    }

    void wholeText()
    {
        // The body starts with an empty line and ends with padded text and blank lines.
        const QString text = convert("From: Ann <ann@example.org>\nSubject: Hi & bye\n\n\n  line <1>  \n\n", false);
        // Text output trims the body to "line <1>" plus one newline and leaves < and & unescaped.
        QCOMPARE(text, QStringLiteral("From: Ann <ann@example.org>\nSubject: Hi & bye\n\nline <1>\n"));
    }

    void alternativesAndAttachments()
    {
        // A mixed message holding a plain/HTML alternative group, a PDF named only by its
        // Content-Type parameter, and a text part marked as an attachment whose file name climbs
        // out of the directory.
        const QByteArray message = "Subject: s\nContent-Type: multipart/mixed; boundary=b\n\n"
                                   "--b\nContent-Type: multipart/alternative; boundary=a\n\n"
                                   "--a\nContent-Type: text/plain\n\nplain body\n"
                                   "--a\nContent-Type: text/html\n\n<html><BODY class=x><p>html body</p></BODY></html>\n"
                                   "--a--\n--b\nContent-Type: application/pdf; name=\"a<b>.pdf\"\n\n%PDF\n"
                                   "--b\nContent-Type: text/plain\nContent-Disposition: attachment; filename=../../x.txt\n"
                                   "\nattached\n--b--\n";
        const QString page = convert(message, true);
        // The page takes the HTML alternative and keeps only what lies inside its upper-case BODY
        // tag, attributes and all.
        QVERIFY(page.contains(QStringLiteral("<hr>\n<p>html body</p>\n</body>")));
        // Both attachments are listed in message order, escaped, with the ../../ path shown as
        // text; the text/plain part counts as an attachment because of its disposition.
        QVERIFY(page.contains(
            QStringLiteral("</table>\n<p class=\"attachments\">Attachments: a&lt;b&gt;.pdf, ../../x.txt</p>\n<hr>")));
        // The text output takes the plain alternative, and its attachment names are not escaped.
        QCOMPARE(convert(message, false),
                 QStringLiteral("Subject: s\nAttachments: a<b>.pdf, ../../x.txt\n\nplain body\n"));
        // Attachment names are only shown: nothing is written next to the output.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x.txt"))));
    }

    void bodyOfAnImperfectMessageIsConverted()
    {
        // An extended boundary, padded delimiters and a part without header
        // lines: the text is the body, not an empty page.
        const QByteArray message = "From: a@example.org\nSubject: s\n"
                                   "Content-Type: multipart/mixed; boundary*=''outer\n\n"
                                   "--outer \n\nHello <you>\n--outer\t\n"
                                   "Content-Type: image/png; name=p.png\n\nxx\n--outer--\n";
        // The part after the padded first delimiter has no header lines and still becomes the
        // body. The newline before the next delimiter belongs to that delimiter, so the body is
        // "Hello <you>" with no trailing newline in the pre.
        QCOMPARE(convert(message, false), QStringLiteral("From: a@example.org\nSubject: s\nAttachments: p.png\n\nHello <you>\n"));
        QVERIFY(convert(message, true).contains(QStringLiteral("<hr>\n<pre>Hello &lt;you&gt;</pre>")));
    }

    void onlyAttachments()
    {
        const QByteArray message = "From: f\nContent-Type: multipart/mixed; boundary=b\n\n"
                                   "--b\nContent-Type: image/png; name=p.png\n\nxx\n--b--\n";
        // With no inline text part, the page shows a placeholder sentence in place of a body.
        QVERIFY(convert(message, true).contains(QStringLiteral("<hr>\n<p><em>This email has no readable text.</em></p>\n")));
        // The text still ends with the blank separator line and a newline for the empty body,
        // giving three newlines after the headers.
        QCOMPARE(convert(message, false), QStringLiteral("From: f\nAttachments: p.png\n\n\n"));
    }

    // Every inline part of a mixed or digest message, in order; an
    // alternative group among them gives one body (HTML in the page, plain
    // in the text); attachments are listed, never shown.
    void everyInlinePartInOrder_data()
    {
        // message is the raw input; inPage and inText list pieces that must appear in that order
        // in each output; nowhere lists text that must appear in neither.
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QStringList>("inPage");
        QTest::addColumn<QStringList>("inText");
        QTest::addColumn<QStringList>("nowhere");
        const QStringList five = {"Part one", "Part two", "Part three", "Part four", "Part five"};
        // The attachment's words must stay out of both outputs.
        QTest::newRow("five parts") << fivePartMessage() << five << five << QStringList{"Attached words"};
        // The digest nests an alternative group and a mixed part; each contributes one body in
        // place, the alternative giving HTML to the page and plain to the text.
        QTest::newRow("digest with an alternative group")
            << QByteArray("Subject: d\nContent-Type: multipart/digest; boundary=d\n\n"
                          "--d\nContent-Type: text/plain\n\nFirst entry.\n"
                          "--d\nContent-Type: multipart/alternative; boundary=a\n\n"
                          "--a\nContent-Type: text/plain\n\nSecond plain.\n"
                          "--a\nContent-Type: text/html\n\n<p>Second html.</p>\n--a--\n"
                          "--d\nContent-Type: multipart/mixed; boundary=m\n\n"
                          "--m\nContent-Type: text/plain\n\nThird entry.\n--m--\n--d--\n")
            << QStringList{"First entry", "Second html", "Third entry"}
            << QStringList{"First entry", "Second plain", "Third entry"} << QStringList{};
    }
    void everyInlinePartInOrder()
    {
        QFETCH(QByteArray, message);
        QFETCH(QStringList, inPage);
        QFETCH(QStringList, inText);
        QFETCH(QStringList, nowhere);
        // Each search starts at the position where the previous piece was found, so the pieces
        // must appear in order. A piece repeated in expected could match the same spot again.
        const auto inOrder = [](const QString &text, const QStringList &expected) {
            qsizetype at = 0;
            for (const QString &piece : expected) {
                at = text.indexOf(piece, at);
                if (at < 0)
                    return false;
            }
            return true;
        };
        const QString page = convert(message, true);
        const QString text = convert(message, false);
        QVERIFY2(inOrder(page, inPage), qPrintable(page));
        QVERIFY2(inOrder(text, inText), qPrintable(text));
        for (const QString &hidden : nowhere) {
            QVERIFY(!page.contains(hidden));
            QVERIFY(!text.contains(hidden));
        }
        // Only the five-part row also checks the attachment line in the text output.
        if (message == fivePartMessage())
            QVERIFY(text.contains(QStringLiteral("Attachments: notes.txt\n")));
    }

    void htmlOnlyToText()
    {
        // An HTML-only message with trailing blank lines.
        const QByteArray message = "Content-Type: text/html\n\n<style>p{}</style><h2>Title</h2><p>a<br>b</p>"
                                   "<script>x()</script><div>c &amp; d</div>\n\n\n\n";
        // Content-Type is not a shown header, so the output opens with an empty header block and
        // its blank separator line. Style and script contents vanish, the heading, br and div end
        // lines, &amp; decodes, and the trailing blank lines shrink to one newline.
        QCOMPARE(convert(message, false), QStringLiteral("\n\nTitle\na\nb\nc & d\n"));
    }

    void titleFallsBackToFileName()
    {
        // Without a Subject header the title is the input file name with only its last suffix
        // removed.
        QVERIFY(convert("From: f\n\nx", true, QStringLiteral("report.final.eml"))
                    .contains(QStringLiteral("<title>report.final</title>")));
        // A Subject header that is present but empty gives an empty title, not the file name.
        QVERIFY(convert("Subject:\n\nx", true).contains(QStringLiteral("<title></title>")));
    }

    void invalidMessages_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("empty file") << QByteArray();
        // A leading blank line ends the header block at once, so the message has no header lines.
        QTest::newRow("no header") << QByteArray("\n\nbody only");
    }
    void invalidMessages()
    {
        QFETCH(QByteArray, message);
        const QString input = writeFile(m_dir, QStringLiteral("bad.eml"), message);
        const QString output = m_dir.filePath(QStringLiteral("bad.html"));
        QStringList log;
        try {
            ConversionEngine::convertEMLToHTML(input, output, recordingContext(&log));
            // Reached only if the conversion returns without throwing.
            QFAIL("an invalid message converted");
        } catch (const ConversionFailure &failure) {
            QCOMPARE(failure.kind(), ConversionFailure::Case::invalidEmail);
        }
        // The log holds only the reading step, and no output file exists, so the failure comes
        // before anything is written.
        QCOMPARE(log, QStringList{QStringLiteral("Reading bad.eml")});
        QVERIFY(!QFile::exists(output));
    }

    void missingInputPassesFileError()
    {
        QStringList log;
        // A missing input surfaces as PlatformError rather than as a ConversionFailure.
        QVERIFY_THROWS_EXCEPTION(PlatformError, ConversionEngine::convertEMLToText(
                                                    m_dir.filePath(QStringLiteral("none.eml")),
                                                    m_dir.filePath(QStringLiteral("none.txt")), recordingContext(&log)));
    }

    void bodyContent_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("inside");
        QTest::newRow("upper case with attributes") << "<HTML><BODY bgcolor=\"#fff\">in</BODY></HTML>" << "in";
        // The content runs to the last closing tag, so an earlier </body> stays inside the result.
        QTest::newRow("last closing tag") << "<body>a</body>b</body>c" << "a</body>b";
        QTest::newRow("no closing tag") << "<body class=x>rest" << "rest";
        QTest::newRow("no body tag") << "<p>whole</p>" << "<p>whole</p>";
        // A body tag without its > is not treated as a tag, and the whole input comes back.
        QTest::newRow("unclosed body tag") << "<p>x</p><body" << "<p>x</p><body";
    }
    void bodyContent()
    {
        QFETCH(QString, html);
        QFETCH(QString, inside);
        QCOMPARE(ConversionEngine::bodyContent(html), inside);
    }

    void plainText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        // References are decoded once: &amp;lt; becomes &lt;, which is then left alone.
        QTest::newRow("escaped reference decoded once") << "&amp;lt; &lt;" << "&lt; <";
        // Only the lower-case names shown here and &#39; decode; &nbsp; becomes a space, while
        // &NBSP; and &#160; stay as written.
        QTest::newRow("other references stay") << "&NBSP;&#160;&#39;&quot;&nbsp;" << "&NBSP;&#160;'\" ";
        // Five newlines become two, leaving at most one blank line.
        QTest::newRow("blank runs shrink") << "a\n\n\n\n\nb" << "a\n\nb";
        // Closing li and tr tags and each br form give one newline apiece, so </tr> followed by
        // <br/> leaves a blank line before z; the closing heading tag ends the text with a
        // newline.
        QTest::newRow("breaks and block ends") << "<li>x</LI><tr>y</tr><br/>z<BR >w</h6>" << "x\ny\n\nz\nw\n";
        QTest::newRow("script across lines") << "a<SCRIPT type=x>\nb\n</script>c<style>d</style>e" << "ace";
        QTest::newRow("nearest closing tag, any case") << "<style>a</STYLE>b<style>c</style>d" << "bd";
        // A script with no closing tag loses only its opening tag, and its text stays; the style
        // element after it is still removed.
        QTest::newRow("unclosed script stays, later style goes") << "<script>a<style>b</style>c" << "ac";
        // A tag name that begins with script opens a block, and only an exact </script> ends it,
        // so "a</scripts>b" goes too.
        QTest::newRow("name prefix opens, exact name closes") << "<scripts>a</scripts>b</script>c" << "c";
        // An opening tag cut off before its > still starts a block, which runs to </script>.
        QTest::newRow("opening without >") << "x<script a</script>" << "x";
    }
    void plainText()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(ConversionEngine::plainText(html), text);
    }

    void sanitizer_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("clean");
        // Markup already in canonical form, with quoted attributes and escaped ampersands, comes
        // back unchanged.
        QTest::newRow("canonical markup unchanged")
            << "<p class=\"a\">Hi <b>you</b> &amp; <a href=\"https://x.example/?a=1&amp;b=2\">me</a></p><br/>"
            << "<p class=\"a\">Hi <b>you</b> &amp; <a href=\"https://x.example/?a=1&amp;b=2\">me</a></p><br/>";
        // Script elements go with their content whatever the case, and a closing tag may have a
        // space before its >.
        QTest::newRow("script removed") << "a<script>alert(1)</script>b<SCRIPT src=x></SCRIPT >c" << "abc";
        // An unclosed script removes everything after it.
        QTest::newRow("unclosed script eats the rest") << "a<script>alert(1)" << "a";
        // on* attributes are dropped in any case; the cid: source stays, and the unquoted alt
        // value is written back quoted.
        QTest::newRow("event handlers") << "<img src=\"cid:logo\" onerror=\"x()\" ONLOAD=y alt=logo>"
                                        << "<img src=\"cid:logo\" alt=\"logo\">";
        // Remote, protocol-relative and relative file addresses are removed from src and poster,
        // leaving bare tags.
        QTest::newRow("remote and relative sources") << "<img src=\"http://t.example/p.gif\"><img src=//t.example/x>"
                                                        "<img src=\"local.png\"><video poster=\"https://x\">"
                                                     << "<img><img><img><video>";
        QTest::newRow("data images kept") << "<img src=\"data:image/png;base64,AAAA\">"
                                          << "<img src=\"data:image/png;base64,AAAA\">";
        // Links lose their href when it is a script address, even with a leading space, character
        // references or a tab inside the scheme, and when it is a data: address; fragment and
        // mailto links keep theirs.
        QTest::newRow("script links") << "<a href=\"javascript:x()\">a</a><a href=\" jav&#x61;script&colon;x\">b</a>"
                                         "<a href=\"java\tscript:x\">c</a><a href=\"data:text/html,x\">d</a>"
                                         "<a href=\"#top\">e</a><a href=\"mailto:a@b\">f</a>"
                                      << "<a>a</a><a>b</a><a>c</a><a>d</a><a href=\"#top\">e</a>"
                                         "<a href=\"mailto:a@b\">f</a>";
        // Iframes go with their content, while an object leaves its fallback text. A form leaves
        // its input, written with quotes, and meta, base and link disappear.
        QTest::newRow("frames, objects, forms, meta, base")
            << "<iframe src=x>in</iframe><object data=x>fallback</object><form action=\"https://x\"><input "
               "name=q></form><meta http-equiv=refresh content=\"0;url=https://x\"><base href=\"https://x/\">"
               "<link rel=stylesheet href=https://x>"
            << "fallback<input name=\"q\">";
        // Remote url() values become none, both in the style attribute and in the style element.
        // The @import rule goes up to its semicolon, and data: urls stay.
        QTest::newRow("remote CSS") << "<p style=\"color:red;background:url('https://t/x.png') no-repeat\">x</p>"
                                       "<style>@import url(https://t/a.css);\nb{background:url(data:image/png;base64,A)}"
                                       "i{background:url( \"http://t/y\" )}</style>"
                                    << "<p style=\"color:red;background:none no-repeat\">x</p>"
                                       "<style>\nb{background:url(data:image/png;base64,A)}i{background:none}</style>";
        // The style is read as the browser reads it: references and escapes
        // decoded, comments gone; a value that still loads is dropped.
        QTest::newRow("CSS decimal reference") << "<p style=\"background:u&#114;l(http://t/a.png)\">x</p>"
                                               << "<p style=\"background:none\">x</p>";
        QTest::newRow("CSS hex reference, no semicolon")
            << "<p style=\"background:&#x75rl(&quot;https://t/b.png&quot;)\">x</p>"
            << "<p style=\"background:none\">x</p>";
        QTest::newRow("CSS named references") << "<p style=\"background:url&lpar;http&colon;//t/c.png&rpar;\">x</p>"
                                              << "<p style=\"background:none\">x</p>";
        // \75 and \72 decode to u and r; the decoded value is what gets written back, so the
        // colour reads red.
        QTest::newRow("CSS escape") << "<p style=\"background:\\75 rl(http://t/d.png);color:\\72 ed\">x</p>"
                                    << "<p style=\"background:none;color:red\">x</p>";
        // &#92; is a backslash, which then starts the escape \000075 for u.
        QTest::newRow("CSS escape as a reference") << "<p style=\"background:&#92;000075rl(http://t/e.png)\">x</p>"
                                                   << "<p style=\"background:none\">x</p>";
        // The doubled backslash is one escaped backslash and cannot begin \75, so no url( forms
        // and the declaration is kept as shown.
        QTest::newRow("escaped backslash cannot start an escape")
            << "<p style=\"background:\\\\75 rl(http://t/f.png)\">x</p>" << "<p style=\"background:75 rl(http://t/f.png)\">x</p>";
        QTest::newRow("comments inside url") << "<p style=\"background:u/**/rl(http://t/g.png)\">a</p>"
                                                "<p style=\"background:url('http://t/h.png'/* c */)\">b</p>"
                                                "<p style=\"background:url(/**/data:image/png;base64,A)\">c</p>"
                                             << "<p style=\"background:none\">a</p><p style=\"background:none\">b</p>"
                                                "<p style=\"background:url(data:image/png;base64,A)\">c</p>";
        // Each of these values still loads something, the first through a url( cut off by the end
        // of the value and the second through image() with a protocol-relative address. Both
        // styles are dropped whole, not replaced by none.
        QTest::newRow("address cut off by the end drops the style")
            << "<p style=\"color:red;background:url(http://t/i.png\">x</p><p style=\"background:image(&quot;//t/j&quot;)\">y</p>"
            << "<p>x</p><p>y</p>";
        // Quotes and ampersands are escaped again on output, and the decoded text &#117; is not
        // decoded a second time into a letter.
        QTest::newRow("decoded style written escaped")
            << "<p style=\"font-family:&quot;A&amp;B&quot;;content:'&amp;#117;&lt;'\">x</p>"
            << "<p style=\"font-family:&quot;A&amp;B&quot;;content:'&amp;#117;'\">x</p>";
        // Inside SVG the style element's text has its references decoded, so u&#114;l is caught
        // and &quot; comes out as a plain quote.
        QTest::newRow("style element inside SVG decodes references")
            << "<svg><style>rect{fill:u&#114;l(http://t/k.png)}p{font:12px &quot;A&quot;}</style></svg>"
            << "<svg><style>rect{fill:none}p{font:12px \"A\"}</style></svg>";
        // Comments, including any markup inside them, doctypes and processing instructions all
        // vanish.
        QTest::newRow("comments and declarations dropped") << "a<!-- <script>x</script> -->b<!doctype x>c<?php x ?>d"
                                                           << "abcd";
        // Markup inside a quoted attribute stays inside it with its angle brackets escaped, while
        // the noscript wrapper itself is dropped.
        QTest::newRow("quoted markup stays quoted")
            << "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\">t</p></noscript>"
            << "<p title=\"&lt;/noscript&gt;&lt;img src=x onerror=alert(1)&gt;\">t</p>";
        // A < that cannot start a tag is escaped, while a lone > is kept.
        QTest::newRow("stray angle brackets") << "1 < 2 > 0 <3" << "1 &lt; 2 > 0 &lt;3";
        // The SVG load handler and the remote image href go; a local fragment reference on use
        // stays.
        QTest::newRow("svg loads and handlers") << "<svg onload=x()><image href=\"https://t/i.png\"/>"
                                                   "<use xlink:href=\"#a\"/></svg>"
                                                << "<svg><image/><use xlink:href=\"#a\"/></svg>";
        // attributeName is removed whenever it targets href or xlink:href, in any case, so the
        // animation cannot write a link. The values and to attributes stay, and an attributeName
        // for opacity is kept.
        QTest::newRow("svg animation cannot set a link")
            << "<svg><a><animate attributeName=\"href\" values=\"javascript:x()\"/><set attributename=XLINK:HREF "
               "to=\"javascript:y()\"/><animate attributeName=\"opacity\" values=\"0;1\"/><text>t</text></a></svg>"
            << "<svg><a><animate values=\"javascript:x()\"/><set to=\"javascript:y()\"/><animate "
               "attributeName=\"opacity\" values=\"0;1\"/><text>t</text></a></svg>";
        // A tag cut off by the end of the input is dropped entirely.
        QTest::newRow("cut-off tag dropped") << "text<img src=x onerror=\"y" << "text";
    }
    void sanitizer()
    {
        QFETCH(QString, html);
        QFETCH(QString, clean);
        QCOMPARE(HtmlSanitizer::sanitize(html), clean);
    }

    // Messages made by Python's email package, converted to HTML and to text;
    // every header, body and attachment name as Python reads them.
    void pythonMessages_data()
    {
        QTest::addColumn<QString>("name");
        // Each row name picks name.eml in the generated directory and the object under that key in
        // the JSON.
        QTest::newRow("multipart with QP, Base64 and a PDF") << "mixed";
        QTest::newRow("windows-1252") << "cp1252";
        QTest::newRow("hostile HTML") << "hostile";
    }
    void pythonMessages()
    {
        QFETCH(QString, name);
        // Static, so the messages are generated once and their directory outlives every row of
        // this slot.
        static QTemporaryDir dir;
        static const QJsonObject all = generateMessages(dir);
        // An empty object means generation failed, and every row fails on this line.
        QVERIFY2(!all.isEmpty(), "python3 could not generate the messages");
        const QJsonObject expected = all.value(name).toObject();
        const QString input = dir.filePath(name + QStringLiteral(".eml"));
        QStringList log;
        const QString htmlOut = dir.filePath(name + QStringLiteral("-out.html"));
        const QString textOut = dir.filePath(name + QStringLiteral("-out.txt"));
        ConversionEngine::convertEMLToHTML(input, htmlOut, recordingContext(&log));
        ConversionEngine::convertEMLToText(input, textOut, recordingContext(&log));
        const QString page = QString::fromUtf8(readFile(htmlOut));
        const QString text = QString::fromUtf8(readFile(textOut));

        QStringList textLines;
        QString rows;
        QString subject;
        // Headers are [label, value] pairs in display order; each gives one text line and one
        // table row, with the value escaped in the row.
        for (const QJsonValue &pair : expected.value(QStringLiteral("headers")).toArray()) {
            const QString label = pair.toArray().at(0).toString();
            const QString value = pair.toArray().at(1).toString();
            textLines.append(label + QStringLiteral(": ") + value);
            rows += QStringLiteral("<tr><th>") + label + QStringLiteral("</th><td>") + escaped(value)
                + QStringLiteral("</td></tr>\n");
            if (label == QLatin1String("Subject"))
                subject = value;
        }
        QStringList names;
        for (const QJsonValue &n : expected.value(QStringLiteral("attachments")).toArray())
            names.append(n.toString());
        if (!names.isEmpty())
            textLines.append(QStringLiteral("Attachments: ") + names.join(QStringLiteral(", ")));

        const QJsonValue plain = expected.value(QStringLiteral("plain"));
        const QJsonValue html = expected.value(QStringLiteral("html"));
        // Without a plain part, the expected text body is derived from the HTML part through
        // plainText.
        const QString body = plain.isString() ? plain.toString() : ConversionEngine::plainText(html.toString());
        // Header lines, an optional attachment line, a blank line, then the trimmed body and one
        // newline.
        QCOMPARE(text, textLines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + body.trimmed() + QLatin1Char('\n'));

        QVERIFY(page.contains(QStringLiteral("<title>") + escaped(subject) + QStringLiteral("</title>")));
        // The rows must sit together in header order, directly inside the headers table.
        QVERIFY(page.contains(QStringLiteral("<table class=\"headers\">\n") + rows + QStringLiteral("</table>\n")));
        if (!names.isEmpty()) {
            QStringList escapedNames;
            for (const QString &n : names)
                escapedNames.append(escaped(n));
            QVERIFY(page.contains(QStringLiteral("<p class=\"attachments\">Attachments: ")
                                  + escapedNames.join(QStringLiteral(", ")) + QStringLiteral("</p>")));
        }
        if (name == QLatin1String("hostile")) {
            // Each banned fragment is searched for case-insensitively, anywhere in the page.
            for (const char *banned : {"<script", "onerror", "onload", "javascript:", "http://", "<iframe", "<link"})
                QVERIFY2(!page.contains(QLatin1String(banned), Qt::CaseInsensitive), banned);
            // The harmless markup must survive sanitizing.
            QVERIFY(page.contains(QStringLiteral("<h1 id=\"greet\">Hello reader</h1>")));
            QVERIFY(page.contains(QStringLiteral("styled text")));
        } else if (html.isString()) {
            // The HTML body must appear exactly as bodyContent extracts it from Python's reading
            // of the HTML part, between the rule and the end of the page.
            QVERIFY(page.contains(QStringLiteral("<hr>\n") + ConversionEngine::bodyContent(html.toString())
                                  + QStringLiteral("\n</body>\n</html>")));
        } else {
            // A plain-only message shows its escaped text inside a pre block after the rule.
            QVERIFY(page.contains(QStringLiteral("<hr>\n<pre>") + escaped(plain.toString()) + QStringLiteral("</pre>")));
        }
    }
};

QTEST_GUILESS_MAIN(TestEmailConverters)
#include "tst_emailconverters.moc"
