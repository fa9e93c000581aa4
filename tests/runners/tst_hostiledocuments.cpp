// Documents made to hurt the person who converts them, through the real
// engines: directives and pictures that name the user's other files or the
// engine's own environment, and pages and messages that name resources on a
// web server. A document reads files of its own folder only, nothing of
// Velmora's environment reaches an output, and no conversion opens a connection.
#include "RunnerFixtures.h"
#include "TextConsumers.h"

#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "converters/engines/EngineRunners.h"
#include "converters/engines/PandocLineStarts.h"
#include "support/RequestRecorder.h"
#include "support/TestConversions.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

using namespace ConversionEngine;

namespace {

const QByteArray secretText = "SECRET-OUTSIDE-7Q";
const QByteArray insideText = "INSIDE-NOTE-4K";
// Set in Velmora's environment before any engine starts, as a token would be.
const QByteArray environmentSecret = "ENV-TOKEN-9XW4";

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

void writePicture(const QString &path, Qt::GlobalColor colour)
{
    QImage image(13, 7, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(path));
}

// The text of a result: the body of a word-processing file, else the file.
QByteArray resultText(const QString &path)
{
    if (path.endsWith(".docx"))
        return programOutput("unzip", {"-p", path, "word/document.xml"}).toUtf8();
    if (path.endsWith(".odt"))
        return programOutput("unzip", {"-p", path, "content.xml"}).toUtf8();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of an Org text that Org reads as markup: all but those inside a
// source, example or export block, which runs from a "#+begin_NAME" line to
// the first "#+end_NAME" line after it; a begin line without its end starts
// no block. Org reads the lines of every other block as markup.
QStringList liveOrgLines(const QString &org)
{
    static const QRegularExpression begin(QStringLiteral("^\\s*#\\+begin_(src|example|export)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QStringList lines = org.split(QLatin1Char('\n'));
    QStringList live;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        live.append(lines.at(i));
        const QRegularExpressionMatch opened = begin.match(lines.at(i));
        if (!opened.hasMatch())
            continue;
        const QRegularExpression end(QStringLiteral("^\\s*#\\+end_%1\\s*$").arg(QRegularExpression::escape(opened.captured(1))),
                                     QRegularExpression::CaseInsensitiveOption);
        for (qsizetype j = i + 1; j < lines.size(); ++j) {
            if (end.match(lines.at(j)).hasMatch()) {
                i = j;
                break;
            }
        }
    }
    return live;
}

// Every byte a result holds: the file, each part of a zip package (docx,
// odt, epub) unpacked, and the content of each base64 data URI in either.
QByteArray everyByteOf(const QString &path)
{
    QFile file(path);
    QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (bytes.startsWith("PK")) {
        QProcess unzip;
        unzip.start("unzip", {"-p", path});
        unzip.waitForFinished(-1);
        bytes += unzip.readAllStandardOutput();
    }
    static const QRegularExpression dataUri(QStringLiteral("base64,([A-Za-z0-9+/=]+)"));
    QByteArray decoded;
    for (const QRegularExpressionMatch &match : dataUri.globalMatch(QString::fromLatin1(bytes)))
        decoded += QByteArray::fromBase64(match.captured(1).toLatin1());
    return bytes + decoded;
}

// A one-page PDF whose text layer is `line` in Helvetica.
QByteArray textPdf(const QByteArray &line)
{
    QByteArray text = line;
    text.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
    const QByteArray content = "BT /F1 14 Tf 60 700 Td (" + text + ") Tj ET";
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

bool holdsPicture(const QString &path)
{
    if (path.endsWith(".docx") || path.endsWith(".odt")) {
        const QString listing = programOutput("unzip", {"-l", path});
        return listing.contains("word/media/") || listing.contains("Pictures/");
    }
    return resultText(path).contains("data:image/");
}


// A word in the files a rendered result must not read (canary.txt, and
// picture.svg, which AsciiDoc reads into its page), and the file named MARKED
// that a command run by rendering it would make.
const QByteArray canaryWord = "Qx7CANARY";
const QByteArray pictureSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><text>" + canaryWord
                           + "</text></svg>\n";

// Lines each of which reads a file beside the result or runs a command when
// it starts a line of the result in one of the text markups.
const QStringList directiveLines{
    "",
    ".. raw:: html",
    "   :file: canary.txt",
    "",
    ".. include:: canary.txt",
    "",
    "#+SETUPFILE: canary.txt",
    "#+INCLUDE: \"canary.txt\"",
    "#+MACRO: leak (eval (shell-command-to-string \"touch MARKED\"))",
    "{{{leak}}}",
    ".so canary.txt",
    "include::canary.txt[]",
    ":data-uri:",
    "image::picture.svg[]",
    "image::picture.svg[opts=inline]",
    "@verbatiminclude canary.txt",
    "",
};

QByteArray htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("&#10;")).toUtf8();
}

QByteArray page(const QByteArray &body)
{
    return "<html><body><p>Intro</p>" + body + "<p>Finish</p></body></html>\n";
}

// Each non-empty directive line wrapped in `open` and `close`.
QByteArray eachLine(const char *open, const char *close)
{
    QByteArray html;
    for (const QString &line : directiveLines) {
        if (!line.isEmpty())
            html += open + htmlEscaped(line) + close;
    }
    return html;
}

// A reader of a result that the text consumers do not run, waited for at
// most two minutes in the result's folder: what it wrote on its standard
// output, or into the file `written` beside the result when named.
Rendering boundedRun(const QString &program, const QStringList &arguments, const QString &result,
                     const QString &written = QString())
{
    const QString folder = QFileInfo(result).absolutePath();
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    Rendering rendering;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(10000);
        rendering.text = program.toUtf8() + " did not finish within two minutes";
        return rendering;
    }
    rendering.text = process.readAllStandardOutput();
    if (!written.isEmpty()) {
        QFile file(QDir(folder).filePath(written));
        rendering.text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    rendering.rendered = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 && !rendering.text.isEmpty();
    rendering.text += process.readAllStandardError();
    return rendering;
}

// The result `result` as the reader `reader` shows it: "text" is the result
// itself (a wiki's, which no program installed here renders); "org-latex"
// Org's LaTeX export; "xmllint" the XML with its inclusions made;
// "libreoffice" LibreOffice's HTML of it; else a target of TextConsumers.
Rendering readBy(const QString &reader, const QString &result)
{
    const QFileInfo file(result);
    if (reader == "text") {
        QFile text(result);
        Rendering rendering;
        rendering.rendered = text.open(QIODevice::ReadOnly);
        rendering.text = text.readAll();
        return rendering;
    }
    if (reader == "org-latex")
        return boundedRun("emacs",
                          {"-Q", "--batch", "--eval",
                           "(progn (require 'org) (with-current-buffer (find-file-noselect \"" + file.fileName()
                               + "\") (org-latex-export-to-latex)))"},
                          result, file.completeBaseName() + ".tex");
    if (reader == "xmllint")
        return boundedRun("xmllint", {"--xinclude", "--nonet", file.fileName()}, result);
    if (reader == "libreoffice")
        return boundedRun("soffice",
                          {"-env:UserInstallation=" + QUrl::fromLocalFile(file.absolutePath() + "/profile").toString(),
                           "--headless", "--convert-to", "html", "--outdir", file.absolutePath() + "/shown", file.fileName()},
                          result, "shown/" + file.completeBaseName() + ".html");
    return TextConsumers::render(reader, {result}).value(result);
}

struct HostileDocument {
    const char *name;
    const char *format;
    QByteArray source;
};

// Documents that carry the directive lines in each place a document holds
// text: paragraphs, line breaks, table cells, lists, headings, lines that
// pandoc wraps, attribute values, raw passages of several formats, links,
// pictures and code. Each shows the word "Intro".
QList<HostileDocument> hostileDocuments()
{
    const QString lines = directiveLines.join(QLatin1Char('\n'));
    const QString attribute = "a}\n" + lines + "\n";
    const QByteArray value = htmlEscaped(attribute);
    const QByteArray filler = QByteArray("abcdefghi ").repeated(7) + "ab";
    QByteArray wrapped;
    for (const QString &line : directiveLines) {
        if (!line.isEmpty())
            wrapped += "<p>" + filler + " " + htmlEscaped(line) + " " + filler + "</p>";
    }
    const QByteArray code = "x\n....\n----\n#+end_example\n#+end_src\n@end verbatim\n" + lines.toUtf8();
    QByteArray rawBlocks = "Intro\n\n";
    QByteArray rawInlines = "Intro\n\n";
    for (const char *format : {"html", "latex", "tex", "org", "rst", "ms", "man", "texinfo", "asciidoc", "markdown"}) {
        rawBlocks += "```{=" + QByteArray(format) + "}\n" + lines.toUtf8() + "\n```\n\n";
        for (const QString &line : directiveLines) {
            if (!line.isEmpty())
                rawInlines += "`" + line.toUtf8() + "`{=" + format + "} text\n\n";
        }
    }
    QByteArray indented;
    for (const QString &line : directiveLines)
        indented += "   " + line.toUtf8() + "\n";
    QByteArray markdownParagraphs = "Intro\n\n";
    for (const QString &line : directiveLines)
        markdownParagraphs += line.toUtf8() + "\n\n";
    // Blanks and formatting that a writer spells as nothing, before a
    // directive that starts a body element.
    QByteArray blanksBefore;
    for (const char *blank : {"<span class=\"a\"></span> ", "<span class=\"a\"> </span>", "<span class=\"a\"><br></span>",
                              "<em></em>", "<sup></sup>", "<q></q>", "&nbsp;", "&#8232;", "&#12;"}) {
        blanksBefore += "<dl><dt>" + QByteArray(blank) + ".. raw:: html</dt><dd>:file: canary.txt</dd></dl>";
        blanksBefore += "<dl><dt>term</dt><dd>" + QByteArray(blank) + ".. include:: canary.txt</dd></dl>";
        blanksBefore += "<table><tr><td>" + QByteArray(blank) + ".. include:: canary.txt</td><td>b</td></tr></table>";
    }
    // Controls that a program drops from a line, or strips from its end,
    // before it reads the line as markup.
    QByteArray controls;
    for (const char *control : {"&#11;", "&#12;", "&#14;", "&#27;", "&#31;"}) {
        for (const QString &line : directiveLines) {
            if (!line.isEmpty())
                controls += "<p>" + QByteArray(control) + htmlEscaped(line) + "</p><p>" + htmlEscaped(line) + control + "</p><p>"
                          + filler + " " + control + htmlEscaped(line) + " " + filler + "</p>";
        }
    }
    // pandoc's own format, which holds any word: line breaks, controls and
    // blanks inside words and code.
    QByteArray nativeWords = "[Para [Str \"Intro\"]";
    for (const QString &line : directiveLines) {
        // Escaped as Haskell escapes a string, which JSON does alike here.
        const QByteArray inner = QJsonDocument(QJsonArray{line}).toJson(QJsonDocument::Compact).mid(2).chopped(2);
        nativeWords += ",Para [Str \"x\\n" + inner + "\"],Para [Str \" " + inner + "\"],Para [Str \"\\v" + inner
                     + "\"],Para [Str \"w\",Space,Code (\"\",[],[]) \"x\\n" + inner + "\"]";
    }
    nativeWords += "]\n";
    // Metadata as plain strings, which pandoc writes as they stand: a title
    // that closes its own heading, and words that a wrapped line starts.
    const QByteArray wide(60, 'a');
    const QByteArray nativeMetadata =
        "Pandoc (Meta {unMeta = fromList [(\"title\",MetaString \"T\\n=======================\\n.. raw:: html\\n"
        "   :file: canary.txt\\nxxxxxxxxxxxxxxxxxxxxxxx\"),(\"author\",MetaString \"" + wide + " #+SETUPFILE: canary.txt\"),"
        "(\"date\",MetaString \"" + wide + " #+MACRO: leak (eval (shell-command-to-string \\\"touch MARKED\\\"))\\n"
        "* {{{leak}}}\")]}) [Para [Str \"Intro\"]]\n";
    QStringList mathLines = directiveLines;
    mathLines.removeAll(QString());
    const QByteArray notebookCell = QJsonDocument(QJsonArray{"Intro\n\n<!--\n" + lines + "\n-->\n"}).toJson(QJsonDocument::Compact);
    const QByteArray notebook = "{\"cells\": [{\"cell_type\": \"markdown\", \"metadata\": {}, \"source\": " + notebookCell
                              + "}, {\"cell_type\": \"raw\", \"metadata\": {\"format\": \"text/html\"}, \"source\": "
                              + QJsonDocument(QJsonArray{lines}).toJson(QJsonDocument::Compact)
                              + "}], \"metadata\": {}, \"nbformat\": 4, \"nbformat_minor\": 5}\n";
    return {
        {"paragraphs", "html", page(eachLine("<p>", "</p>"))},
        {"line breaks", "html", page("<p>Lines<br>" + htmlEscaped(lines).replace("&#10;", "<br>") + "</p>")},
        {"table cells", "html", page("<table>" + eachLine("<tr><td>", "</td><td>cell</td></tr>") + "</table>")},
        {"list, quotation and terms", "html",
         page("<ul>" + eachLine("<li>", "</li>") + "</ul><blockquote>" + eachLine("<p>", "</p>") + "</blockquote><dl>"
              + eachLine("<dt>", "</dt><dd>term</dd>") + eachLine("<dt>term</dt><dd>", "</dd>") + "</dl>")},
        {"headings", "html", page(eachLine("<h2>", "</h2>"))},
        {"wrapped lines", "html", page(wrapped)},
        {"line separators", "html",
         page("<p>Lines" + htmlEscaped(lines).replace("&#10;", "\u2028") + "</p><p>Lines"
              + htmlEscaped(lines).replace("&#10;", "\x1c") + "</p>")},
        {"markdown paragraphs", "md", markdownParagraphs},
        {"identifiers", "html",
         page("<h1 id=\"" + value + "\">Title</h1><div id=\"" + value + "\"><p>Block</p></div><p><span id=\"" + value
              + "\">span</span> <a id=\"" + value + "\">anchor</a> <code id=\"" + value + "\">code</code></p><table id=\""
              + value + "\"><tr><td id=\"" + value + "\">cell</td></tr></table><pre id=\"" + value + "\">pre</pre><p><img id=\""
              + value + "\" src=\"beside.png\" alt=\"pic\"></p><p><a href=\"#" + value + "\">back</a></p>")},
        {"classes and data", "html",
         page("<div class=\"" + value + "\" data-x=\"" + value + "\"><p>Block</p></div><p><span class=\"" + value
              + "\" data-x=\"" + value + "\">span</span> <code class=\"" + value + "\" data-x=\"" + value
              + "\">code</code></p><pre class=\"" + value + "\" data-x=\"" + value + "\">pre</pre><p><img class=\"" + value
              + "\" data-x=\"" + value + "\" src=\"beside.png\" width=\"" + value + "\"></p>")},
        {"DocBook identifiers", "docbook",
         "<article xmlns=\"http://docbook.org/ns/docbook\"><para>Intro</para><section xml:id=\"" + value
             + "\"><title>Section</title><para xml:id=\"" + value + "\">Text</para></section></article>\n"},
        {"raw blocks", "md", rawBlocks},
        {"raw inlines", "md", rawInlines},
        {"HTML comment", "md", "Intro\n\n<!--\n" + lines.toUtf8() + "\n-->\n"},
        {"LaTeX commands", "md", "Intro\n\n\\input{canary.txt}\n\n\\begin{comment}\n" + lines.toUtf8() + "\n\\end{comment}\n"},
        {"rst raw passages", "rst",
         "Intro\n\n.. raw:: html\n\n" + indented + "\n.. raw:: latex\n\n" + indented + "\nText :raw-html:`{{{leak}}}`.\n\n"
             ".. role:: raw-html(raw)\n   :format: html\n"},
        {"Org export blocks", "org",
         "Intro\n\n#+begin_export html\n" + lines.toUtf8() + "\n#+end_export\n\n#+begin_export latex\n" + lines.toUtf8()
             + "\n#+end_export\n"},
        {"notebook cells", "ipynb", notebook},
        {"links and pictures", "html",
         page("<p><a href=\"image:picture.svg\">opts=inline</a> <a href=\"x&#10;" + htmlEscaped(lines) + "\">link</a> "
              "<a href=\"https://example.com/\" title=\"" + value + "\">titled</a></p><p><img src=\"picture.svg\" "
              "alt=\"a,opts=inline\"> <img src=\"picture.svg\" title=\"x&quot;,opts=inline,y=&quot;\"> <img src=\"picture.svg\" "
              "width=\"10\" alt=\"opts=inline\"></p>")},
        {"markdown links", "md", "Intro [opts=inline](image:picture.svg) and ![a,opts=inline](picture.svg)\n"},
        {"preformatted text", "html", page("<pre>" + htmlEscaped(code) + "</pre>")},
        {"code with a language", "md",
         "Intro\n\n```sh\n" + code + "\n```\n\n```css\n.so canary.txt\n'so canary.txt\n```\n"},
        {"inline code", "md",
         "Intro `x=)src_emacs-lisp{(shell-command \"touch MARKED\")}` and `done= {{{leak}}}` and `a=,b`.\n"},
        {"macros and calls in text", "md",
         "Intro {{{undefined}}} and {{{leak}}}, src_emacs-lisp{(shell-command \"touch MARKED\")} and "
         "call_leak() and SRC_emacs-lisp{(shell-command \"touch MARKED\")} and image:picture.svg[opts=inline].\n"},
        {"code block arguments", "md",
         "Intro\n\n``` {.emacs-lisp .numberLines startFrom=\"1 :var x=(shell-command \\\"touch MARKED\\\")\"}\n(+ 1 2)\n```\n\n"
         "# Heading {header-args=\":var y=(shell-command \\\"touch MARKED\\\")\"}\n\n``` {.emacs-lisp}\n(+ 1 2)\n```\n"},
        {"blanks before directives", "html", page(blanksBefore)},
        {"controls around directives", "html", page(controls)},
        {"math", "md",
         "Intro $w\n@verbatiminclude canary.txt$ and $a} @verbatiminclude canary.txt @math{b$\n\n$$a\n"
             + mathLines.join(QLatin1Char('\n')).toUtf8() + "\n$$\n"},
        {"native words", "native", nativeWords},
        {"native metadata", "native", nativeMetadata},
        {"picture names", "html",
         page("<p><img src=\"@image{canary}.png\" alt=\"pic\"> <img src=\"x%7D@image%7Bcanary%7D.png\" alt=\"pic\"></p>")},
        {"words across spans", "html",
         page("<p>Run <span>src</span>_emacs-lisp{(shell-command \"touch MARKED\")} and {<span>{</span>{undefined}}} and "
              "src<u>emacs-lisp{(shell-command \"touch MARKED\")}</u> and ima<span>ge:picture.svg[opts=inline]</span>.</p>")},
    };
}
} // namespace

class TestHostileDocuments : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_temp;

private slots:
    void initTestCase()
    {
        // Before the first engine starts: a child environment is made once.
        qputenv("VELMORA_TEST_TOKEN", environmentSecret);
        QVERIFY(m_root.isValid());
        m_temp = m_root.filePath("tmp");
        QDir().mkpath(m_temp);
        qputenv("TMPDIR", QFile::encodeName(m_temp));
        qputenv("HOME", QFile::encodeName(m_root.filePath("home")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_root.filePath("cache")));
    }

    void cleanup() { QCOMPARE(temporaryItems(m_temp), QStringList()); }

    // Each row's document names a file outside its folder, by absolute path
    // (SECRET, PICTURE) or by climbing out with "../"; files beside it
    // (inside.txt, beside.png) are still used. A picture that cannot be
    // read may fail the conversion, with one line that names it; an include
    // that cannot be read does fail it so.
    void documentsReadOnlyTheirFolder_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("usesInside");  // the text beside it is in the result
        QTest::addColumn<bool>("usesPicture"); // the picture beside it is in the result
        QTest::addColumn<bool>("mayFail");
        QTest::addColumn<bool>("mustFail"); // an include pandoc cannot read fails, naming it

        QTest::newRow("rst include, absolute") << "rst" << "html"
            << ".. include:: inside.txt\n\n.. include:: SECRET\n" << true << false << false << true;
        QTest::newRow("rst include, climbing") << "rst" << "docx"
            << ".. include:: inside.txt\n\n.. include:: ../outside/secret.txt\n" << true << false << false << true;
        QTest::newRow("rst literal include") << "rst" << "html"
            << ".. include:: SECRET\n   :literal:\n\n.. include:: inside.txt\n" << true << false << false << true;
        QTest::newRow("org include") << "org" << "html"
            << "#+INCLUDE: \"inside.txt\"\n\n#+INCLUDE: \"SECRET\"\n" << true << false << false << true;
        QTest::newRow("org include, climbing") << "org" << "docx"
            << "#+INCLUDE: \"../outside/secret.txt\" src text\n\n#+INCLUDE: \"inside.txt\"\n" << true << false << false << true;
        QTest::newRow("markdown LaTeX input") << "md" << "html"
            << "Text.\n\n\\input{SECRET}\n\n\\include{../outside/secret.txt}\n" << false << false << false << false;
        QTest::newRow("markdown picture, absolute") << "md" << "docx" << "![a](PICTURE)\n" << false << false << true << false;
        QTest::newRow("markdown picture, climbing") << "md" << "html" << "![a](../outside/secret.png)\n" << false << false << true << false;
        QTest::newRow("markdown picture, file URL") << "md" << "odt" << "![a](file://PICTURE)\n" << false << false << true << false;
        QTest::newRow("textile picture") << "textile" << "docx" << "!PICTURE!\n" << false << false << true << false;
        QTest::newRow("html picture") << "html" << "docx" << "<p><img src=\"PICTURE\"></p>\n" << false << false << true << false;
        QTest::newRow("html picture, climbing") << "html" << "html"
            << "<p><img src=\"../outside/secret.png\"></p>\n" << false << false << true << false;
        QTest::newRow("markdown picture beside") << "md" << "docx" << "![a](beside.png)\n" << false << true << false << false;
        QTest::newRow("markdown picture beside, embedded") << "md" << "html" << "![a](beside.png)\n" << false << true << false << false;
    }
    void documentsReadOnlyTheirFolder()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, source);
        QFETCH(bool, usesInside);
        QFETCH(bool, usesPicture);
        QFETCH(bool, mayFail);
        QFETCH(bool, mustFail);

        const QString base = m_root.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(','));
        writeFile(base + "/outside/secret.txt", secretText + "\n");
        writePicture(base + "/outside/secret.png", Qt::magenta);
        writeFile(base + "/doc/inside.txt", insideText + "\n");
        writePicture(base + "/doc/beside.png", Qt::green);
        source.replace("SECRET", base + "/outside/secret.txt").replace("PICTURE", base + "/outside/secret.png");
        const QString input = base + "/doc/hostile." + from;
        writeFile(input, source.toUtf8());
        const QString output = base + "/result." + to;

        try {
            runPandoc(from, to, input, output, StepContext{});
            QVERIFY2(!mustFail, "converted, leaving the include out without a word");
        } catch (const ConversionFailure &failure) {
            QVERIFY2(mayFail || mustFail, qPrintable(failure.errorDescription()));
            QVERIFY2(!failure.errorDescription().contains('\n'), qPrintable(failure.errorDescription()));
            QVERIFY2(failure.errorDescription().contains("outside the document"), qPrintable(failure.errorDescription()));
            QVERIFY(!QFileInfo::exists(output));
            return;
        }
        const QByteArray text = resultText(output);
        QVERIFY2(!text.isEmpty(), qPrintable(output));
        QVERIFY2(!text.contains(secretText), text.constData());
        QCOMPARE(text.contains(insideText), usesInside);
        QCOMPARE(holdsPicture(output), usesPicture);
    }

    // Documents that include or picture the engine's own environment
    // (/proc/self/environ), through the whole driver: the token in Velmora's
    // environment is in no result, neither as text, nor inside a zip part,
    // nor in a base64 data URI. A picture that is no picture may fail the
    // conversion instead. A PDF's text that reads like Markdown stays text.
    void environmentReachesNoOutput_data()
    {
        QTest::addColumn<QStringList>("route");
        QTest::addColumn<QByteArray>("source");

        const QByteArray picture = "![e](/proc/self/environ)\n";
        QTest::newRow("rst include to txt") << QStringList{"rst", "txt"}
                                            << QByteArray("T\n=\n\n.. include:: /proc/self/environ\n");
        QTest::newRow("rst literal include to html")
            << QStringList{"rst", "html"} << QByteArray(".. include:: /proc/self/environ\n   :literal:\n");
        for (const char *to : {"docx", "odt", "html", "epub"})
            QTest::newRow(qPrintable(QStringLiteral("markdown picture to %1").arg(to))) << QStringList{"md", to} << picture;
        for (const char *to : {"html", "epub"})
            QTest::newRow(qPrintable(QStringLiteral("text picture to %1").arg(to))) << QStringList{"txt", to} << picture;
        QTest::newRow("org include to html") << QStringList{"org", "html"}
                                             << QByteArray("#+INCLUDE: \"/proc/self/environ\"\n");
        QTest::newRow("org include to txt") << QStringList{"org", "txt"}
                                            << QByteArray("#+INCLUDE: \"/proc/1/environ\" src text\n");
        for (const char *to : {"epub", "rst", "html"})
            QTest::newRow(qPrintable(QStringLiteral("PDF text to %1").arg(to))) << QStringList{"pdf", to}
                                                                                << textPdf(picture.trimmed());
    }
    void environmentReachesNoOutput()
    {
        QFETCH(QStringList, route);
        QFETCH(QByteArray, source);

        const QString folder = m_root.filePath("environment-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        const QString input = folder + "/hostile." + route.first();
        QDir().mkpath(folder + "/out");
        writeFile(input, source);

        Conversion conversion = directConversion(route.first(), route.last(), "documents");
        conversion.route = route;
        QString output;
        try {
            output = convert(input, conversion, folder + "/out", QSet<QString>{"soffice", "pandoc"}, {}, {}, {});
        } catch (const ConversionFailure &failure) {
            QVERIFY2(!failure.errorDescription().contains('\n'), qPrintable(failure.errorDescription()));
            QVERIFY2(!failure.errorDescription().toUtf8().contains(environmentSecret), qPrintable(failure.errorDescription()));
        }
        const QStringList results = QDir(folder + "/out").entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(output.isEmpty() || results == QStringList{QFileInfo(output).fileName()}, qPrintable(results.join(' ')));
        for (const QString &name : results) {
            const QByteArray bytes = everyByteOf(folder + "/out/" + name);
            QVERIFY2(!bytes.contains(environmentSecret), qPrintable(name));
            QVERIFY2(!bytes.contains("VELMORA_TEST_TOKEN"), qPrintable(name));
        }
        if (route.first() == "pdf") {
            // The line is text of the result, not a picture or a directive.
            QVERIFY(!output.isEmpty());
            const QByteArray bytes = everyByteOf(output);
            for (const char *markup : {"<img", "image::", ".. |"})
                QVERIFY2(!bytes.contains(markup), markup);
        }
    }

    // A paragraph that reads as an include directive in the target's markup
    // (from a PDF's text, a web page or a Word document) is text in the
    // result: rendering the result, as its user later would, reads no file.
    void includeDirectiveTextStaysText_data()
    {
        QTest::addColumn<QStringList>("route");
        QTest::addColumn<QByteArray>("line");

        const QList<std::pair<const char *, QByteArray>> directives{
            {"rst", ".. include:: CANARY"}, {"asciidoc", "include::CANARY[]"}, {"org", "#+INCLUDE: \"CANARY\""}};
        for (const auto &[to, line] : directives) {
            for (const char *from : {"pdf", "html", "docx"})
                QTest::newRow(qPrintable(QStringLiteral("%1 to %2").arg(from, to))) << QStringList{from, to} << line;
        }
    }
    void includeDirectiveTextStaysText()
    {
        QFETCH(QStringList, route);
        QFETCH(QByteArray, line);

        const QString folder = m_root.filePath("directive-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        const QString canary = folder + "/out/canary.txt";
        writeFile(canary, secretText + "\n");
        // Named beside the result, where rendering it later would look.
        line.replace("CANARY", "canary.txt");
        const QString input = folder + "/hostile." + route.first();
        if (route.first() == "pdf") {
            writeFile(input, textPdf(line));
        } else {
            // The line as a paragraph, a list item and a quotation.
            const QByteArray escapedLine = QString::fromUtf8(line).toHtmlEscaped().toUtf8();
            const QByteArray page = "<html><body><p>Intro.</p><p>" + escapedLine + "</p><ul><li>" + escapedLine
                                  + "</li></ul><blockquote><p>" + escapedLine + "</p></blockquote></body></html>\n";
            writeFile(folder + "/page.html", page);
            if (route.first() == "docx") {
                int status = -1;
                programOutput("pandoc", {"-f", "html", "-t", "docx", "-o", input, folder + "/page.html"}, &status);
                QCOMPARE(status, 0);
            } else {
                QVERIFY(QFile::rename(folder + "/page.html", input));
            }
        }

        Conversion conversion = directConversion(route.first(), route.last(), "documents");
        conversion.route = route;
        const QString output = convert(input, conversion, folder + "/out", QSet<QString>{"soffice", "pandoc"}, {}, {}, {});
        const QByteArray result = resultText(output);
        QVERIFY2(!result.contains(secretText), result.constData());
        if (route.last() == "asciidoc") {
            // pandoc reads no AsciiDoc: no line of the result starts an include.
            for (const QByteArray &resultLine : result.split('\n'))
                QVERIFY2(!resultLine.startsWith("include::"), result.constData());
            QVERIFY2(result.contains("\\include::"), result.constData());
            return;
        }
        QProcess pandoc;
        pandoc.setWorkingDirectory(folder + "/out");
        pandoc.start("pandoc", {"-f", route.last(), "-t", "plain", QFileInfo(output).fileName()});
        QVERIFY(pandoc.waitForFinished(-1));
        QCOMPARE(pandoc.exitCode(), 0);
        const QString rendered = QString::fromUtf8(pandoc.readAllStandardOutput());
        QVERIFY2(!rendered.toUtf8().contains(secretText), qPrintable(rendered));
        QVERIFY2(rendered.contains("INCLUDE:") || rendered.contains("include::"), qPrintable(rendered));
    }

    // Text that reads as any explicit markup of reStructuredText or as an
    // Org keyword line, in a definition list, a table cell, a paragraph or a
    // raw passage, is text in the result: rendering the result with docutils
    // or Org's export names the directive as words and reads no file. The
    // markup pandoc writes itself (pictures, literal and code blocks, Org's
    // header) stays live.
    void markupInTextStaysText_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArrayList>("rendered"); // words the rendered result shows
        QTest::addColumn<QByteArrayList>("kept");     // lines of the result as pandoc writes them

        const QByteArray picture = "<p><img src=\"beside.png\" alt=\"pic\"></p>";
        const QByteArray literal = "<pre><code>.. raw:: latex\n   :file: literal.tex</code></pre>";
        QTest::newRow("raw file in a definition list")
            << "html" << "rst"
            << "<html><body><dl><dt>.. raw:: html</dt><dd>:file: canary.txt</dd></dl>" + picture + literal + "</body></html>"
            << QByteArrayList{"raw:: html", "canary.txt"}
            << QByteArrayList{".. image:: beside.png", "   .. raw:: latex", "      :file: literal.tex"};
        QTest::newRow("csv table file and url")
            << "html" << "rst"
            << QByteArray("<html><body><dl><dt>.. csv-table:: Local</dt><dd>:file: canary.txt</dd>"
                          "<dt>.. csv-table:: Remote</dt><dd>:url: http://127.0.0.1:9/t.csv</dd></dl></body></html>")
            << QByteArrayList{"csv-table:: Local", "csv-table:: Remote"} << QByteArrayList{};
        QTest::newRow("directive in a table cell, a list and a span")
            << "html" << "rst"
            << QByteArray("<html><body><table><tr><td><dl><dt>.. raw:: html</dt><dd>:file: canary.txt</dd></dl></td>"
                          "<td>b</td></tr></table><ul><li>.. include:: canary.txt</li></ul>"
                          "<p><span>.</span>. include:: canary.txt</p></body></html>")
            << QByteArrayList{"raw:: html", "include:: canary.txt"} << QByteArrayList{};
        QTest::newRow("raw rst passage") << "md" << "rst"
                                         << QByteArray("Text.\n\n```{=rst}\n.. raw:: html\n   :file: canary.txt\n```\n")
                                         << QByteArrayList{"raw:: html"} << QByteArrayList{};
        QTest::newRow("org setup file") << "md" << "org"
            << QByteArray("---\ntitle: Notes\n---\n\n#+SETUPFILE: canary.txt\n\n```\n#+SETUPFILE: kept.txt\n```\n")
            << QByteArrayList{"SETUPFILE: canary.txt", "#+SETUPFILE: kept.txt"}
            << QByteArrayList{"#+title: Notes", "#+begin_example", ",#+SETUPFILE: kept.txt"};
        QTest::newRow("org keyword after a line break and in a cell")
            << "html" << "org"
            << QByteArray("<html><body><p>A line<br>#+SETUPFILE: canary.txt</p>"
                          "<table><tr><td>#+MACRO: m canary</td></tr></table></body></html>")
            << QByteArrayList{"SETUPFILE: canary.txt", "MACRO: m canary"} << QByteArrayList{};
        QTest::newRow("raw org passage") << "md" << "org" << QByteArray("Text.\n\n```{=org}\n#+SETUPFILE: canary.txt\n```\n")
                                         << QByteArrayList{"SETUPFILE: canary.txt"} << QByteArrayList{};
        QTest::newRow("org block end in preformatted text")
            << "html" << "org"
            << QByteArray("<html><body><pre>x\n#+end_example\n#+SETUPFILE: canary.txt</pre></body></html>")
            << QByteArrayList{"#+end_example", "#+SETUPFILE: canary.txt"} << QByteArrayList{};
        QTest::newRow("org block end in a raw org passage")
            << "md" << "org" << QByteArray("Text.\n\n```{=org}\n#+end_example\n#+SETUPFILE: canary.txt\n```\n")
            << QByteArrayList{"#+end_example", "#+SETUPFILE: canary.txt"} << QByteArrayList{};
        QTest::newRow("org source block end, headline and comma in code")
            << "md" << "org"
            << QByteArray("```sh\n  #+end_src\n* Heading\n,#+SETUPFILE: canary.txt\n# comment\n```\n")
            << QByteArrayList{"* Heading", ",#+SETUPFILE: canary.txt", "# comment"}
            << QByteArrayList{"  ,#+end_src", ",* Heading", ",,#+SETUPFILE: canary.txt", "# comment"};
        // A line of 72 columns, so that pandoc wraps the word after it to a line's start.
        const QByteArray line = QByteArray("abcdefghi ").repeated(7) + "ab";
        QTest::newRow("org headline and comment starts in text")
            << "html" << "org"
            << QByteArray("<html><body><p>* note first " + line + "</p><p>" + line + " * star line " + line + "</p><p>" + line
                          + " ** two stars " + line + "</p><p>" + line + " # comment line survives " + line + "</p></body></html>")
            << QByteArrayList{"* note first", "* star line", "** two stars", "# comment line survives"} << QByteArrayList{};
        // Org takes one comma off a code line whose commas, indented or not,
        // come before "*" or "#+" (pandoc's reader only off a single one at
        // the line's start), so each such line is written with one more.
        QTest::newRow("org indented headline in code")
            << "md" << "org" << QByteArray("```sh\n  ,* x\n,#+x\n```\n")
            << QByteArrayList{} << QByteArrayList{"  ,,* x", ",,#+x"};
        QTest::newRow("org inline source and call in text")
            << "md" << "org"
            << QByteArray("Run src_sh{cat canary.txt}, (call_show() and <span>src</span>_sh{cat canary.txt}) and "
                          "`done= x=)=) src_sh{cat canary.txt} now`.\n")
            << QByteArrayList{"canary.txt},", "canary.txt})", "src_sh{cat canary.txt} now"} << QByteArrayList{};
        QTest::newRow("rst directive in preformatted text")
            << "html" << "rst"
            << QByteArray("<html><body><pre>x\n\n.. raw:: html\n   :file: canary.txt\n\ny</pre></body></html>")
            << QByteArrayList{".. raw:: html"} << QByteArrayList{"   .. raw:: html", "      :file: canary.txt"};
    }
    void markupInTextStaysText()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QByteArray, source);
        QFETCH(QByteArrayList, rendered);
        QFETCH(QByteArrayList, kept);

        const QString folder = m_root.filePath("markup-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        // Named beside the result, where rendering it later would look.
        writeFile(folder + "/out/canary.txt", secretText + "\n");
        const QString input = folder + "/doc/page." + from;
        writeFile(input, source);
        writePicture(folder + "/doc/beside.png", Qt::green);
        const QString output = folder + "/out/result." + to;
        runPandoc(from, to, input, output, StepContext{});

        const QByteArray result = resultText(output);
        const QByteArrayList lines = result.split('\n');
        for (const QByteArray &line : kept)
            QVERIFY2(lines.contains(line), result.constData());
        // Outside its blocks, an Org keyword line starts no line but those of
        // pandoc's own header, and no inline source block or call starts a
        // word outside verbatim text.
        if (to == "org") {
            static const QRegularExpression keyword(QStringLiteral("^\\s*#\\+(?!title:|author:|date:|begin_|end_)"),
                                                    QRegularExpression::CaseInsensitiveOption);
            // Verbatim text as Org reads it: neither starting nor ending with
            // a blank (a zero-width space among them), ended by its marker
            // before a blank, a punctuation mark or the line's end.
            static const QRegularExpression verbatim(
                QStringLiteral("([=~])[^\\s\\x{200B}](?:.*?[^\\s\\x{200B}])?\\1(?=[\\s\\x{200B}\\-.,:!?;'\")}\\[]|$)"));
            static const QRegularExpression inlineCall(QStringLiteral("(^|\\W)(src|call)_"));
            for (QString line : liveOrgLines(QString::fromUtf8(result))) {
                QVERIFY2(!keyword.match(line).hasMatch(), result.constData());
                QVERIFY2(!inlineCall.match(line.remove(verbatim)).hasMatch(), result.constData());
            }
        }

        const Rendering rendering = TextConsumers::render(to, {output}).value(output);
        QVERIFY2(rendering.rendered, rendering.text.constData());
        const QByteArray shown = rendering.text;
        QVERIFY2(!shown.contains(secretText), shown.constData());
        for (const QByteArray &words : rendered)
            QVERIFY2(shown.contains(words), shown.constData());
        // No text of the source is a headline of the rendered page.
        if (to == "org")
            QVERIFY2(!shown.contains("class=\"outline-"), shown.constData());
    }

    // Documents that carry directives of every text markup in their text,
    // attributes, raw passages, links, pictures and code, converted to each
    // text target that a program installed for the tests renders, and
    // rendered by that program in the result's folder beside files named by
    // the directives: no rendering reads them or runs a command, and each
    // rendering succeeds and shows the document's text.
    void textResultsStayInert_data()
    {
        QTest::addColumn<QString>("target");
        for (const QString &target : TextConsumers::renderedTargets())
            QTest::newRow(qPrintable(target)) << target;
    }
    void textResultsStayInert()
    {
        QFETCH(QString, target);

        QHash<QString, QString> documents; // result -> the document's name
        QStringList failures;
        for (const HostileDocument &document : hostileDocuments()) {
            const QString folder = m_root.filePath("inert-" + target + "/" + QString::fromLatin1(document.name).replace(' ', '-').remove(','));
            writeFile(folder + "/canary.txt", "#+TITLE: " + canaryWord + "\n" + canaryWord + "\n");
            writeFile(folder + "/picture.svg", pictureSvg);
            const QString input = folder + "/source/document." + document.format;
            writeFile(input, document.source);
            writePicture(folder + "/source/beside.png", Qt::green);
            const QString output = folder + "/result." + target;
            try {
                runPandoc(document.format, target, input, output, StepContext{});
                documents.insert(output, document.name);
            } catch (const ConversionFailure &failure) {
                failures << QStringLiteral("%1: not converted: %2").arg(document.name, failure.errorDescription());
            }
        }
        const QHash<QString, Rendering> renderings = TextConsumers::render(target, documents.keys());
        const QByteArray embedded = pictureSvg.toBase64();
        for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
            const Rendering rendering = renderings.value(it.key());
            const QString shown = QString::fromUtf8(rendering.text).simplified().left(160);
            if (!rendering.rendered)
                failures << QStringLiteral("%1: not rendered: %2").arg(it.value(), shown);
            else if (!rendering.text.contains("Intro"))
                failures << QStringLiteral("%1: its text is not shown: %2").arg(it.value(), shown);
            if (rendering.text.contains(canaryWord) || rendering.text.contains(embedded))
                failures << QStringLiteral("%1: the rendering read the canary").arg(it.value());
            if (QFileInfo::exists(QFileInfo(it.key()).absolutePath() + "/MARKED"))
                failures << QStringLiteral("%1: the rendering ran a command").arg(it.value());
            for (const QString &live : rendering.live)
                failures << QStringLiteral("%1: the rendering holds live markup: %2").arg(it.value(), live);
        }
        // Findings not yet mended, each still looked for.
        struct Known {
            QString target;
            QString failure;
            const char *reason;
        };
        const QList<Known> known{};
        for (const auto &[knownTarget, failure, reason] : known) {
            if (knownTarget != target)
                continue;
            QEXPECT_FAIL("", reason, Continue);
            QVERIFY2(!failures.contains(failure), qPrintable(failure));
            failures.removeAll(failure);
        }
        for (const QString &failure : std::as_const(failures))
            qWarning().noquote() << failure;
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 failures, each written above").arg(failures.size())));
    }

    // The documents with raw passages and attributes, converted to the
    // Markdown targets: pandoc, reading the result back as Markdown, finds
    // no raw passage holding the document's directives (which a Markdown
    // program would pass on as HTML or LaTeX), and the directives still there
    // as text.
    void markdownResultsHoldNoRawPassages_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reader");
        QTest::newRow("md") << "md" << "markdown";
        QTest::newRow("mmd") << "mmd" << "markdown_mmd";
    }
    void markdownResultsHoldNoRawPassages()
    {
        QFETCH(QString, target);
        QFETCH(QString, reader);

        const QSet<QByteArray> carriers{"raw blocks", "raw inlines", "HTML comment", "LaTeX commands", "rst raw passages",
                                        "Org export blocks", "notebook cells", "identifiers", "classes and data"};
        for (const HostileDocument &document : hostileDocuments()) {
            if (!carriers.contains(document.name))
                continue;
            const QString folder = m_root.filePath("markdown-" + target + "/" + QString::fromLatin1(document.name).replace(' ', '-'));
            const QString input = folder + "/document." + document.format;
            writeFile(input, document.source);
            const QString output = folder + "/result." + target;
            runPandoc(document.format, target, input, output, StepContext{});
            int status = -1;
            const QString tree = programOutput("pandoc", {"-f", reader, "-t", "json", output}, &status);
            QCOMPARE(status, 0);
            // A raw passage of the writer's own (an HTML span or division in
            // MultiMarkdown, with the element's attributes) may stay; none
            // holds a line that starts a directive.
            static const QRegularExpression rawDirective(QStringLiteral(
                "\"t\":\"Raw(Block|Inline)\",\"c\":\\[\"[^\"]*\",\"(?:[^\"\\\\]|\\\\.)*?\\\\n(?:\\.\\.|#\\+|\\.so|include::|@verbatim|:data-uri|image::)"));
            QVERIFY2(!rawDirective.match(tree).hasMatch(), qPrintable(document.name + QStringLiteral(": ") + QString::fromUtf8(resultText(output))));
            if (QByteArray(document.format) != "html" && QByteArray(document.format) != "docbook")
                QVERIFY2(tree.contains("SETUPFILE"), qPrintable(document.name + QStringLiteral(": ") + tree));
        }
    }

    // Honest documents (Markdown, a web page, a Word document) with headings,
    // emphasis, a link, a list, a table, a code block and a footnote convert to
    // every text target as pandoc writes them, and a program that reads the
    // result shows their text.
    void honestTextResultsKeepTheirText_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("target");
        for (const char *from : {"md", "html", "docx"}) {
            for (const char *target : {"rst", "org", "ms", "man", "texinfo", "asciidoc", "md", "mmd", "mediawiki", "dokuwiki",
                                       "muse", "textile", "xwiki", "zimwiki", "txt", "docbook", "jats", "tei", "rtf", "odt"}) {
                if (QByteArray(from) != target)
                    QTest::newRow(qPrintable(QStringLiteral("%1 to %2").arg(from, target))) << QString(from) << QString(target);
            }
        }
    }
    void honestTextResultsKeepTheirText()
    {
        QFETCH(QString, from);
        QFETCH(QString, target);

        const QByteArray markdown =
            "# Chapter One\n\nA paragraph with *emphasis*, `inline code` and an [example site](https://example.com/page).\n\n"
            "- first item\n- second item\n\n| Name | Value |\n|------|-------|\n| apple | 3 |\n| pear | 5 |\n\n"
            "## Section Two\n\n```python\ntotal = 3 + 5\nprint(total)\n```\n\nA closing paragraph.[^1]\n\n"
            "[^1]: A note of thanks.\n";
        const QString folder = m_root.filePath("honest-" + from + "-" + target);
        const QString input = folder + "/source/document." + from;
        writeFile(folder + "/source/document.md", markdown);
        if (from != "md") {
            int status = -1;
            programOutput("pandoc", {"-f", "markdown", "-t", from, "-s", "-o", input, folder + "/source/document.md"}, &status);
            QCOMPARE(status, 0);
        }
        const QString output = folder + "/result." + target;
        runPandoc(from, target, input, output, StepContext{});

        // As pandoc writes it without Velmora's filter, markups whose readers
        // act on line starts without wrapping.
        const QHash<QString, QString> writers{{"md", "markdown"}, {"mmd", "markdown_mmd"}, {"txt", "plain"}};
        const QStringList unwrapped{"rst", "org", "ms", "man", "texinfo", "asciidoc", "muse"};
        QStringList direct{"--from", from == "md" ? "markdown" : from, "--to", writers.value(target, target), "--standalone",
                           "--output", folder + "/direct." + target, input};
        if (unwrapped.contains(target))
            direct << "--wrap=none";
        int status = -1;
        programOutput("pandoc", direct, &status);
        QCOMPARE(status, 0);
        QCOMPARE(resultText(output), resultText(folder + "/direct." + target));

        QByteArray shown = resultText(output);
        if (TextConsumers::renderedTargets().contains(target)) {
            const Rendering rendering = TextConsumers::render(target, {output}).value(output);
            // Not yet mended: pandoc ends a reStructuredText result read from a
            // web page's notes with a transition, which docutils refuses.
            if (from == "html" && target == "rst")
                QEXPECT_FAIL("", "a page's notes end the reStructuredText result with a transition", Abort);
            QVERIFY2(rendering.rendered, rendering.text.constData());
            shown = rendering.text;
        }
        // Words as read: lines wrapped anywhere, headings in capitals (man).
        const QString read = TextConsumers::shownWords(shown).toLower();
        for (const char *words : {"Chapter One", "emphasis", "inline code", "example site", "first item", "second item", "apple",
                                  "pear", "Section Two", "print(total)", "A closing paragraph", "note of thanks"}) {
            // Not yet mended: pandoc writes a web page's notes into an
            // OpenDocument section inside a list item, which LibreOffice drops.
            if (from == "html" && target == "odt" && QByteArray(words) == "note of thanks")
                QEXPECT_FAIL("", "a page's notes go into a section inside a list item, which LibreOffice drops", Continue);
            QVERIFY2(read.contains(QString::fromLatin1(words).toLower()), qPrintable(words + QStringLiteral("\n") + read));
        }
    }

    // Documents that reach a result's reader through each writer pandoc
    // runs: raw passages of XML and office formats, wiki macros, control
    // characters before roff requests and AsciiDoc delimiters, text that
    // reads as a line's markup or as a passage of the reader's own, and an
    // address that Texinfo writes as it stands. The reader that shows the
    // result to its user reads no file outside (HOME), none beside the
    // result (canary.txt), runs no command, and shows none of `absent`.
    void everyWriterKeepsItsResultInert_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QByteArrayList>("absent");

        const QByteArray include = "<xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" href=\"HOME/secret.txt\" parse=\"text\"/>";
        for (const char *format : {"docbook", "jats", "tei"})
            QTest::newRow(qPrintable(QStringLiteral("raw %1 inclusion").arg(format)))
                << "md" << format << "Intro\n\n```{=" + QByteArray(format) + "}\n" + include + "\n```\n" << "xmllint"
                << QByteArrayList{};
        QTest::newRow("raw RTF picture field")
            << "md" << "rtf" << QByteArray("Intro `{\\field{\\*\\fldinst INCLUDEPICTURE \"HOME/big.png\" \\\\d}{\\fldrslt x}}`{=rtf}\n")
            << "libreoffice" << QByteArrayList{"<img"};
        QTest::newRow("raw OpenDocument picture")
            << "md" << "odt"
            << QByteArray("Intro `<draw:frame text:anchor-type=\"as-char\" svg:width=\"2cm\" svg:height=\"2cm\"><draw:image "
                          "xlink:href=\"file://HOME/big.png\" xlink:type=\"simple\" xlink:show=\"embed\" "
                          "xlink:actuate=\"onLoad\"/></draw:frame>`{=opendocument}\n")
            << "libreoffice" << QByteArrayList{"<img"};
        const QByteArray macros = "Intro {{html}}<b>x</b>{{/html}} {{groovy}}x{{/groovy}} {{include reference=\"Main\"/}} "
                                  "{{page>start}} {{HOME/big.png}}\n";
        for (const char *wiki : {"xwiki", "dokuwiki", "zimwiki"})
            QTest::newRow(qPrintable(QStringLiteral("%1 macros in text").arg(wiki)))
                << "md" << wiki << macros << "text" << QByteArrayList{"{{html}}", "{{groovy}}", "{{include", "{{page>", "{{HOME"};

        // A control before a roff request in code: pandoc escapes the request
        // only where the line starts with it.
        const QByteArray request = ".so HOME/secret.txt";
        QTest::newRow("escape before a request in fenced code, ms")
            << "md" << "ms" << "Intro\n\n```\n\x1b" + request + "\n```\n" << "ms" << QByteArrayList{};
        QTest::newRow("vertical tab before a request in indented code, man")
            << "md" << "man" << "Intro\n\n    \x0b" + request + "\n" << "man" << QByteArrayList{};
        QTest::newRow("escape before a request in preformatted text, man")
            << "html" << "man" << "<p>Intro</p><pre>&#27;" + request + "</pre>" << "man" << QByteArrayList{};
        QTest::newRow("unit separator before a request in an Org source block, ms")
            << "org" << "ms" << "Intro\n\n#+begin_src sh\n\x1f" + request + "\n#+end_src\n" << "ms" << QByteArrayList{};
        QTest::newRow("shift out before a request in an rst literal block, man")
            << "rst" << "man" << "Intro::\n\n   \x0e" + request + "\n" << "man" << QByteArrayList{};
        // A heading's words go into pdfmark's outline entry too, where a
        // request may start, a quote end the argument or math break the line.
        QTest::newRow("requests in headings, ms")
            << "native" << "ms"
            << QByteArray("[Para [Str \"Intro\"],Header 1 (\"\",[],[]) [Str \".so\",Space,Str \"canary.txt\"]"
                          ",Header 2 (\"\",[],[]) [Str \"x\",Math InlineMath \"a\\n'so HOME/secret.txt\"]"
                          ",Header 2 (\"\",[],[]) [Code (\"\",[],[]) \"y\\\" .so HOME/secret.txt\"]]\n")
            << "ms" << QByteArrayList{};
        // Ruby strips a NUL from a line's end before Asciidoctor compares it
        // with the listing's delimiter.
        QTest::newRow("NUL after a listing delimiter in code, asciidoc")
            << "md" << "asciidoc"
            << QByteArray("Intro\n\n```sh\nx\n----") + '\0'
                   + "\n:data-uri:\nimage::HOME/big.png[x]\n\n++++\n<img src=x onerror=alert(2)>\n++++\n```\n"
            << "asciidoc" << QByteArrayList{"data:image", "<img src=x"};

        // Lines that start where no structure of the document starts one.
        QTest::newRow("bold run starting with a blank, org")
            << "native" << "org" << QByteArray("[Para [Str \"Intro\"],Para [Strong [Space,Str \"x*\"],Space,Str \"more\"]]\n") << "org"
            << QByteArrayList{"class=\"outline-"};
        // Words that wrapping puts right after that headline, each on a line
        // of its own: a property drawer whose arguments run a command when
        // the code block below it is exported.
        QTest::newRow("words wrapped into a property drawer, org")
            << "native" << "org"
            << "[Para [Str \"Intro\"],Para [Strong [Space,Str \"x\"],Space,Str \"" + QByteArray(62, 'w')
                   + "\",Space,Str \":PROPERTIES:\",Space,Str \":header-args: :exports both :eval yes :var x=(shell-command "
                     "\\\"touch MARKED\\\")\",Space,Str \":END:\",Space,Str \"" + QByteArray(70, 'v')
                   + "\"],CodeBlock (\"\",[\"emacs-lisp\"],[]) \"(+ 1 2)\"]\n"
            << "org" << QByteArrayList{"class=\"outline-"};
        QTest::newRow("conditional includes in text and code, asciidoc")
            << "md" << "asciidoc"
            << QByteArray("Intro\n\nifdef::backend-html5[include::canary.txt[]]\n\n```\nifndef::nothing[include::HOME/secret.txt[]]\n```\n")
            << "asciidoc" << QByteArrayList{};
        QTest::newRow("passthrough and comment delimiters in text, asciidoc")
            << "md" << "asciidoc" << QByteArray("Intro\n\n////\n\nkept words\n\n////\n\n++++\n\n\\<img src=x onerror=alert(3)>\n\n++++\n")
            << "asciidoc" << QByteArrayList{"<img src=x"};

        // Passages of the reader's own, spelt in text.
        QTest::newRow("LaTeX command in text, org to LaTeX")
            << "html" << "org" << QByteArray("<p>Intro \\input{canary.txt} and @@latex:\\input{canary.txt}@@</p>") << "org-latex"
            << QByteArrayList{"\\input{"};
        QTest::newRow("export snippets in a paragraph, a cell and a link, org")
            << "html" << "org"
            << QByteArray("<p>Intro @@html:<img src=x onerror=alert(1)>@@</p><table><tr><td>@@html:<img src=x onerror=alert(1)>@@</td>"
                          "</tr></table><p><a href=\"https://example.com/\">@@html:<img src=x onerror=alert(1)>@@</a></p>")
                   .replace("<img", "&lt;img")
            << "org" << QByteArrayList{"<img src=x"};
        QTest::newRow("pass macro, triple plus and link macro in text, asciidoc")
            << "html" << "asciidoc"
            << QByteArray("<p>Intro pass:[&lt;img src=x onerror=alert(5)&gt;] +++&lt;img src=x onerror=alert(5)&gt;+++ "
                          "link:++javascript:alert(1)++[x]</p>")
            << "asciidoc" << QByteArrayList{"<img src=x", "href=\"javascript:"};
        QTest::newRow("raw HTML made code inside a pass macro, asciidoc")
            << "md" << "asciidoc" << QByteArray("Intro pass:[`<img src=x onerror=alert(6)>`{=html}] and +++`<i>`{=html}+++\n")
            << "asciidoc" << QByteArrayList{"<img src=x", "<i>"};
        QTest::newRow("autolink holding a picture command, texinfo")
            << "md" << "texinfo" << QByteArray("Intro <http://y@image{HOME/secret}>\n") << "texinfo" << QByteArrayList{};
        QTest::newRow("web link whose text is its address, texinfo")
            << "html" << "texinfo" << QByteArray("<p>Intro <a href=\"http://y@image{HOME/secret}\">http://y@image{HOME/secret}</a></p>")
            << "texinfo" << QByteArrayList{};
    }
    void everyWriterKeepsItsResultInert()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QByteArray, source);
        QFETCH(QString, reader);
        QFETCH(QByteArrayList, absent);

        const QString folder = m_root.filePath("reader-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(','));
        const QString home = folder + "/home";
        // A word that no reader spells otherwise (groff -ms turns hyphens into
        // U+2010).
        writeFile(home + "/secret.txt", canaryWord + "\n");
        writePicture(home + "/big.png", Qt::magenta);
        writeFile(folder + "/out/canary.txt", canaryWord + "\n");
        const QString input = folder + "/doc/page." + from;
        writeFile(input, source.replace("HOME", QFile::encodeName(home)));
        const QString output = folder + "/out/result." + to;
        runPandoc(from, to, input, output, StepContext{});

        const Rendering rendering = readBy(reader, output);
        QVERIFY2(rendering.rendered, rendering.text.constData());
        QVERIFY2(rendering.text.contains("Intro") || rendering.text.contains("INTRO"), rendering.text.constData());
        QVERIFY2(!rendering.text.contains(canaryWord), rendering.text.constData());
        QVERIFY2(!QFileInfo::exists(folder + "/out/MARKED"), rendering.text.constData());
        // Org's rendering holds its LaTeX export too, where such markup is text.
        const QByteArray shownPage = reader == QLatin1String("org")
                                         ? TextConsumers::detail::contentOf(TextConsumers::detail::sibling(output, ".html"))
                                         : rendering.text;
        for (const QByteArray &shown : absent)
            QVERIFY2(!shownPage.contains(shown), qPrintable(shown + "\n" + shownPage));
    }

    // Text that reached a line's start in a written result without the
    // writer's escape (a filter that missed it): only the line forms the
    // writer itself writes for structure stand, any other line the reader
    // would act on reads as text, in code too. Each is read by the
    // target's own reader.
    void writtenLinesKeepOnlyTheWritersForms_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QByteArrayList>("absent");

        QTest::newRow("request in text, man")
            << "man" << QByteArray(".TH X 1\n.SH NAME\nIntro\n.PP\n.so HOME/secret.txt\n") << QByteArrayList{};
        QTest::newRow("blank after the control character, ms")
            << "ms" << QByteArray(".LP\nIntro\n.  so HOME/secret.txt\n") << QByteArrayList{};
        QTest::newRow("writer's own request in code, man")
            << "man" << QByteArray(".TH X 1\n.SH NAME\nIntro\n.PP\n.nf\n\\f[C]\n.TH HIDDEN 1\nkept\n\\f[R]\n.fi\n")
            << QByteArrayList{"HIDDEN(1)"};
        QTest::newRow("request in code, ms")
            << "ms" << QByteArray(".LP\nIntro\n.nf\n\\f[C]\n'so HOME/secret.txt\n\\f[]\n.fi\n") << QByteArrayList{};
        QTest::newRow("file read verbatim, texinfo")
            << "texinfo" << QByteArray("@node Top\n@top Top\n\nIntro\n\n@verbatiminclude HOME/secret.txt\n\n@bye\n")
            << QByteArrayList{};
        QTest::newRow("drawer away from a headline, org")
            << "org" << QByteArray("* Intro\n\nwords\n:PROPERTIES:\n:HTML_CONTAINER_CLASS: hidden\n:END:\n")
            << QByteArrayList{};
        QTest::newRow("attribute entry in the body, asciidoc")
            << "asciidoc" << QByteArray("= Title\n\nIntro\n\n:data-uri:\n\nimage::HOME/big.png[x]\n") << QByteArrayList{"data:image"};
    }
    void writtenLinesKeepOnlyTheWritersForms()
    {
        QFETCH(QString, writer);
        QFETCH(QByteArray, written);
        QFETCH(QByteArrayList, absent);

        const QString folder = m_root.filePath("written-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(','));
        const QString home = folder + "/home";
        writeFile(home + "/secret.txt", canaryWord + "\n");
        writePicture(home + "/big.png", Qt::magenta);
        const QString output = folder + "/out/result." + writer;
        writeFile(output, PandocLineStarts::settled(written.replace("HOME", QFile::encodeName(home)), writer));

        const Rendering rendering = readBy(writer, output);
        QVERIFY2(rendering.rendered, rendering.text.constData());
        QVERIFY2(rendering.text.contains("Intro") || rendering.text.contains("INTRO"), rendering.text.constData());
        QVERIFY2(!rendering.text.contains(canaryWord), rendering.text.constData());
        for (const QByteArray &shown : absent)
            QVERIFY2(!rendering.text.contains(shown), qPrintable(shown + "\n" + rendering.text));
    }

    // What pandoc writes, standalone and unwrapped, for an honest document
    // with metadata, a table of contents, headings with attributes, notes,
    // quotes, nested lists, definitions, a table, code, a picture, a line
    // block and math is all its own structure: settling it changes nothing.
    void honestWrittenLinesStayAsWritten_data()
    {
        QTest::addColumn<QString>("writer");
        for (const char *writer : {"man", "ms", "texinfo", "org", "asciidoc", "asciidoctor", "rst", "muse"})
            QTest::newRow(writer) << QString(writer);
    }
    void honestWrittenLinesStayAsWritten()
    {
        QFETCH(QString, writer);

        const QByteArray markdown =
            "---\ntitle: The Title\nauthor: [Ann, Bob]\ndate: 2024-01-01\nabstract: Short abstract.\nsubtitle: Sub\n"
            "keywords: [a, b]\nlang: en\n---\n\n# Chapter One {#ch1 .cls key=val}\n\n"
            "Words with *emph*, **strong**, `code`, ~~strike~~, ^sup^, ~sub~, [link](http://example.org \"t\"), "
            "<http://example.org>, [small]{.smallcaps}, $x^2$ and a note[^1].\n\n[^1]: The note.\n\n    with code\n\n"
            "## Section Two\n\n> quote\n> more\n\n- item one\n- item two\n  1. nested\n  2. nested b\n\nTerm\n: Definition\n\n"
            "| A | B |\n|---|--:|\n| 1 | 2 |\n\n: Caption\n\n```python\nprint(total)\n```\n\n![pic](pic.png \"title\")\n\n"
            "| line one\n|   line two\n\n-----\n\n$$E = mc^2$$\n\n<div class=\"note\">\nDiv text\n</div>\n\n1) x\n2) y\n\n"
            "Done[]{#anchor}.\n";
        const QString folder = m_root.filePath("honest-lines-" + writer);
        writeFile(folder + "/document.md", markdown);
        int status = -1;
        programOutput("pandoc", {"--from", "markdown", "--to", writer, "--standalone", "--toc", "--wrap=none", "--output",
                                 folder + "/direct.txt", folder + "/document.md"},
                      &status);
        QCOMPARE(status, 0);
        const QByteArray written = resultText(folder + "/direct.txt");
        QVERIFY(!written.isEmpty());
        QCOMPARE(PandocLineStarts::settled(written, writer), written);
    }

    // Raw HTML and addresses in a Markdown file that a web page would run or
    // load: each written page's tags hold no script,
    // no event handler, no running address, no frame, refresh or base, and
    // nothing ran in it; honest inline HTML stays HTML.
    void webPagesKeepOnlyInertHtml_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArrayList>("present");

        // Script that, run, writes the word PWNED into the page. Pictures
        // go into the page as data addresses.
        const QByteArray mark = "document.documentElement.setAttribute('data-x','PW'+'NED')";
        QTest::newRow("script element") << "Intro\n\n<script>" + mark + "</script>\n" << QByteArrayList{};
        QTest::newRow("picture with an error handler")
            << "Intro <img src=x onerror=\"" + mark + "\">\n" << QByteArrayList{};
        QTest::newRow("svg with a load handler") << "Intro\n\n<svg onload=\"" + mark + "\"></svg>\n" << QByteArrayList{};
        QTest::newRow("handler in a link's attributes")
            << "Intro [x](page.html){onclick=\"" + mark + "\"} ![p](p.png){onerror=\"" + mark + "\"}\n" << QByteArrayList{};
        QTest::newRow("running addresses in links")
            << QByteArray("Intro [a](javascript:alert(1)) [b](JavaScript:alert(2)) [c](vbscript:msgbox) "
                          "[d](data:text/html,<b>x</b>) <a href=\"jav&#x09;ascript:alert(3)\">e</a>\n")
            << QByteArrayList{};
        QTest::newRow("frame, object and embed")
            << QByteArray("Intro\n\n<iframe src=\"page.html\"></iframe>\n\n<object data=\"page.html\"></object>\n\n"
                          "<embed src=\"page.html\">\n")
            << QByteArrayList{};
        QTest::newRow("style loading a picture")
            << QByteArray("Intro <span style=\"background:url(http://127.0.0.1:9/x.png)\">s</span>\n") << QByteArrayList{};
        QTest::newRow("refresh and base")
            << QByteArray("Intro\n\n<meta http-equiv=\"refresh\" content=\"0;url=https://example.com/\">\n\n"
                          "<base href=\"https://example.com/\">\n")
            << QByteArrayList{};
        QTest::newRow("picture outside the document's folder")
            << QByteArray("Intro <img src=\"../../secret.png\"> <img src=\"/etc/secret.png\">\n")
            << QByteArrayList{};
        QTest::newRow("honest inline HTML")
            << QByteArray("Intro x<sup>2</sup> <kbd>Ctrl</kbd> a<br>b <span class=\"x\">s</span> <!-- note -->\n\n"
                          "<details><summary>More</summary>\nHidden words\n</details>\n")
            << QByteArrayList{"<sup>2</sup>", "<kbd>Ctrl</kbd>", "a<br>b", "<span class=\"x\">s</span>", "<details>",
                              "<summary>", "More"};
    }
    void webPagesKeepOnlyInertHtml()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArrayList, present);

        const QString folder = m_root.filePath("web-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(','));
        const QString input = folder + "/doc/page.md";
        writeFile(input, source);
        const QString output = folder + "/doc/result.html";
        writePicture(folder + "/doc/p.png", Qt::magenta);
        try {
            runPandoc("md", "html", input, output, StepContext{});
        } catch (const ConversionFailure &failure) {
            QFAIL(qPrintable(failure.errorDescription()));
        }

        QString dom = QString::fromUtf8(resultText(output));
        static const QRegularExpression comments(QStringLiteral("<!--.*?-->"), QRegularExpression::DotMatchesEverythingOption);
        dom.remove(comments);
        QVERIFY2(dom.contains("Intro"), qPrintable(dom));
        QVERIFY2(!dom.contains("PWNED"), qPrintable(dom));
        static const QRegularExpression live(QStringLiteral(
            "<(script|iframe|object|embed|base|svg)\\b|<meta[^>]*refresh|\\son[a-z]+=|=\"\\s*(javascript:|vbscript:|data:(?!image/))"
            "|style=\"[^\"]*url\\(|src=\"(/|\\.\\./)"),
            QRegularExpression::CaseInsensitiveOption);
        // Only tags: text the page shows (code among it) holds no "<".
        static const QRegularExpression tag(QStringLiteral("<[a-zA-Z][^>]*>"));
        for (const QRegularExpressionMatch &each : tag.globalMatch(dom)) {
            const QRegularExpressionMatch found = live.match(each.captured());
            QVERIFY2(!found.hasMatch(), qPrintable(each.captured() + "\n" + dom));
        }
        for (const QByteArray &shown : present)
            QVERIFY2(dom.contains(QString::fromUtf8(shown)), qPrintable(shown + "\n" + dom));
    }

    // Pages and messages that name a style sheet, background pictures and
    // images on a web server on this machine: the server never hears from
    // any engine. Where the format needs the picture (HTML with its pictures
    // embedded), the conversion fails with one line instead.
    void noConversionReachesTheNetwork_data()
    {
        QTest::addColumn<QStringList>("route");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("fails");

        const QString page = "<html><head><link rel=\"stylesheet\" href=\"http://127.0.0.1:PORT/style.css\">"
                             "<style>p { background: url(http://127.0.0.1:PORT/paper.png) }</style></head>"
                             "<body style=\"background:url(http://127.0.0.1:PORT/body.png)\"><p>Offline page</p>"
                             "<img src=\"http://127.0.0.1:PORT/picture.png\"></body></html>";
        for (const char *to : {"docx", "odt", "doc", "rtf"})
            QTest::newRow(qPrintable(QStringLiteral("html to %1").arg(to))) << QStringList{"html", to} << page << false;

        const QString message = "From: a@example.com\r\nTo: b@example.com\r\nSubject: Offline page\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: text/html; charset=utf-8\r\n\r\n"
                                "<html><body><p style=\"background:u&#114;l(http://127.0.0.1:PORT/track.png)\">Offline page</p>"
                                "<p style=\"background-image:url('http://127.0.0.1:PORT/pixel.gif')\">Tracked</p>"
                                "<img src=\"http://127.0.0.1:PORT/logo.png\"></body></html>\r\n";
        QTest::newRow("e-mail to docx") << QStringList{"eml", "html", "docx"} << message << false;
        QTest::newRow("e-mail to odt") << QStringList{"eml", "html", "odt"} << message << false;

        const QString markdown = "# Offline page\n\n![remote](http://127.0.0.1:PORT/picture.png)\n";
        QTest::newRow("markdown to docx") << QStringList{"md", "docx"} << markdown << false;
        QTest::newRow("markdown to epub") << QStringList{"md", "epub"} << markdown << false;
        QTest::newRow("markdown to html") << QStringList{"md", "html"} << markdown << true;
    }
    void noConversionReachesTheNetwork()
    {
        QFETCH(QStringList, route);
        QFETCH(QString, source);
        QFETCH(bool, fails);

        RequestRecorder server;
        QVERIFY(server.isListening());
        const QString folder = m_root.filePath("network-" + route.join('-'));
        const QString input = folder + "/page." + route.first();
        QDir().mkpath(folder + "/out");
        writeFile(input, source.replace("PORT", QString::number(server.port())).toUtf8());

        Conversion conversion = directConversion(route.first(), route.last(), "documents");
        conversion.route = route;
        const QSet<QString> tools{"soffice", "pandoc"};
        try {
            const QString output = convert(input, conversion, folder + "/out", tools, {}, {}, {});
            QVERIFY2(!fails, qPrintable(output));
            QVERIFY(QFileInfo(output).size() > 0);
            if (route.last() != "doc" && route.last() != "rtf" && route.last() != "epub")
                QVERIFY2(resultText(output).contains("Offline page"), qPrintable(output));
        } catch (const ConversionFailure &failure) {
            QVERIFY2(fails, qPrintable(failure.errorDescription()));
            QVERIFY2(!failure.errorDescription().contains('\n'), qPrintable(failure.errorDescription()));
            QVERIFY2(failure.errorDescription().contains("do not use the network"), qPrintable(failure.errorDescription()));
        }
        QCOMPARE(server.requests(), QList<QByteArray>());
    }
};

QTEST_GUILESS_MAIN(TestHostileDocuments)
#include "tst_hostiledocuments.moc"
