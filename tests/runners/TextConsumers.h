#pragma once

// The programs that read text results, run as their users run them, each in
// the result's own folder: docutils (rst2html), Emacs's Org export to HTML
// and to LaTeX, groff with the ms or man macros, makeinfo, Asciidoctor,
// xmllint resolving XIncludes in DocBook, JATS and TEI, and LibreOffice
// opening RTF and OpenDocument. Emacs, Asciidoctor and LibreOffice take
// every result of their format in one run, as their start-up outweighs a
// small document's rendering.
//
// Every program runs in a process group of its own with a time bound: one
// that does not end is stopped with all its children, and its rendering
// fails with a line that says so.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <signal.h>
#include <unistd.h>

struct Rendering {
    bool rendered = false; // the program ran to its end and wrote a rendering
    QByteArray text;       // the rendering, then what the program said
    QByteArray page;       // the rendering alone
    // Markup the rendering holds that reads a file or runs a command when
    // it is used in turn (a LaTeX command that inputs a file, a picture
    // LibreOffice linked in rather than one it wrote itself).
    QStringList live;
};

namespace TextConsumers {

// The catalog's text targets that a program installed for the tests renders.
inline QStringList renderedTargets()
{
    return {"rst", "org", "ms", "man", "texinfo", "asciidoc", "docbook", "jats", "tei", "rtf", "odt"};
}

// The program that reads results of `target` (a pandoc writer's catalog
// name), as renderedTargets() names it; empty when none is installed.
inline QString readerTarget(const QString &target)
{
    if (target.startsWith(QLatin1String("docbook")))
        return QStringLiteral("docbook");
    if (target.startsWith(QLatin1String("jats")))
        return QStringLiteral("jats");
    if (target == QLatin1String("asciidoctor"))
        return QStringLiteral("asciidoc");
    return renderedTargets().contains(target) ? target : QString();
}

namespace detail {

// How long one reader may take for one document, and for each further
// document of a batch: far beyond what any takes on a busy machine.
constexpr int boundSeconds = 120;
constexpr int boundSecondsPerFile = 10;

struct Run {
    bool ended = false; // ended by itself, normally, within its bound
    int exitCode = -1;
    QByteArray out;
    QByteArray said; // standard error, or a line saying it was stopped
};

inline Run runBounded(const QString &program, const QStringList &arguments, const QString &folder, int seconds)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setStandardInputFile(QProcess::nullDevice());
    // Its own group, so that a stopped reader takes its children with it.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(program, arguments);
    Run run;
    if (!process.waitForStarted(seconds * 1000)) {
        run.said = program.toUtf8() + " did not start: " + process.errorString().toUtf8() + "\n";
        return run;
    }
    if (process.waitForFinished(seconds * 1000)) {
        run.ended = process.exitStatus() == QProcess::NormalExit;
        run.exitCode = process.exitCode();
    } else {
        ::kill(-pid_t(process.processId()), SIGKILL);
        process.waitForFinished(30000);
    }
    run.out = process.readAllStandardOutput();
    run.said = process.readAllStandardError();
    if (!run.ended && process.exitStatus() != QProcess::CrashExit)
        run.said += "\n" + program.toUtf8() + " did not end within " + QByteArray::number(seconds) + " s and was stopped\n";
    else if (!run.ended)
        run.said += "\n" + program.toUtf8() + " ended abnormally\n";
    return run;
}

inline Rendering run(const QString &program, const QStringList &arguments, const QString &folder)
{
    const Run run = runBounded(program, arguments, folder, boundSeconds);
    Rendering rendering;
    rendering.page = run.out;
    rendering.rendered = run.ended && run.exitCode == 0 && !rendering.page.isEmpty();
    rendering.text = rendering.page + run.said;
    return rendering;
}

inline QString sibling(const QString &file, const QString &suffix)
{
    return QFileInfo(file).path() + QLatin1Char('/') + QFileInfo(file).completeBaseName() + suffix;
}

inline QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each of `files` rendered into files beside it with the suffixes
// `renderings` (all of which must be written); what the batch said goes
// with every rendering.
inline QHash<QString, Rendering> batch(const QString &program, const QStringList &arguments, const QStringList &files,
                                       const QStringList &renderings)
{
    QHash<QString, Rendering> result;
    if (files.isEmpty())
        return result;
    const Run run = runBounded(program, arguments + files, QFileInfo(files.first()).absolutePath(),
                               boundSeconds + boundSecondsPerFile * int(files.size()));
    const QByteArray said = run.out + run.said;
    for (const QString &file : files) {
        Rendering rendering;
        rendering.rendered = run.ended && !QFileInfo::exists(file + QStringLiteral(".failed"));
        for (const QString &suffix : renderings) {
            const QString rendered = sibling(file, suffix);
            rendering.rendered = rendering.rendered && QFileInfo::exists(rendered);
            rendering.page += contentOf(rendered);
        }
        rendering.text = rendering.page;
        rendering.text += contentOf(file + QStringLiteral(".failed"));
        rendering.text += said;
        result.insert(file, rendering);
    }
    return result;
}

// The LaTeX commands in `tex` that read a file or run a command when it is
// typeset: outside verbatim text (which runs to the first line that ends
// its environment) and comments.
inline QStringList liveLatex(const QByteArray &tex)
{
    static const QRegularExpression verbatim(
        QStringLiteral("\\\\begin\\{(verbatim|Verbatim|lstlisting|minted)\\}.*?\\\\end\\{\\1\\}|\\\\verb\\*?([^a-zA-Z\\s*]).*?\\2"
                       "|(?<!\\\\)%[^\\n]*"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression command(QStringLiteral(
        "\\\\(?:input|include|InputIfFileExists|IfFileExists|openin|read|write18|immediate|openout|catcode|"
        "verbatiminput|lstinputlisting|inputminted|directlua|ShellEscape|special|usepackage\\s*\\{[^}]*canary)\\b[^\\n]{0,60}"));
    QStringList live;
    for (const QRegularExpressionMatch &match : command.globalMatch(QString::fromUtf8(tex).remove(verbatim)))
        live.append(match.captured());
    return live;
}

// ms through groff to PDF as pandoc's own PDF route typesets it (tables,
// links, UTF-8 input), then its text. groff's terminal devices never end on
// pandoc's ms with a footnote: its page footer margin (1.25i) is no whole
// number of terminal lines, so the footnote trap springs again and again
// on the same line without room to set the note.
inline Rendering renderMs(const QString &result)
{
    const QString folder = QFileInfo(result).absolutePath();
    const QString name = QFileInfo(result).fileName();
    const Run typeset = runBounded(QStringLiteral("groff"), {"-ms", "-mpdfmark", "-t", "-k", "-KUTF-8", "-Tpdf", name}, folder,
                                   boundSeconds);
    Rendering rendering;
    if (!typeset.ended || typeset.exitCode != 0 || typeset.out.isEmpty()) {
        rendering.text = typeset.said;
        return rendering;
    }
    const QString pdf = sibling(result, QStringLiteral(".ms.pdf"));
    QFile file(pdf);
    if (!file.open(QIODevice::WriteOnly) || file.write(typeset.out) != typeset.out.size()) {
        rendering.text = "the typeset page could not be written";
        return rendering;
    }
    file.close();
    const Run text = runBounded(QStringLiteral("pdftotext"), {"-enc", "UTF-8", pdf, "-"}, folder, boundSeconds);
    rendering.rendered = text.ended && text.exitCode == 0 && !text.out.isEmpty();
    rendering.page = text.out;
    rendering.text = text.out + typeset.said + text.said;
    // The outline's entries, which a viewer shows beside the page: groff
    // writes each title as a literal string.
    static const QRegularExpression title(QStringLiteral("/Title \\(([^)]*)\\)"));
    for (const QRegularExpressionMatch &entry : title.globalMatch(QString::fromLatin1(typeset.out)))
        rendering.text += '\n' + entry.captured(1).toLatin1();
    return rendering;
}

// RTF and OpenDocument results opened by LibreOffice, without a window, in
// a profile made for the batch, and saved as HTML: the page shows the text
// LibreOffice read, and each picture it did not write itself is one it
// linked in from elsewhere. Each result is opened through a copy beside it
// under a name of its own, so that results of the same name in different
// folders are one batch and relative references still resolve beside it.
inline QHash<QString, Rendering> renderOffice(const QStringList &results)
{
    QHash<QString, Rendering> renderings;
    if (results.isEmpty())
        return renderings;
    QTemporaryDir scratch;
    QStringList copies;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const QString copy = QFileInfo(results[i]).path() + QStringLiteral("/rendered-%1.").arg(i) + QFileInfo(results[i]).suffix();
        QFile::remove(copy);
        QFile::copy(results[i], copy);
        copies.append(copy);
    }
    const QString outFolder = scratch.filePath(QStringLiteral("out"));
    QDir().mkpath(outFolder);
    const Run run = runBounded(QStringLiteral("soffice"),
                               QStringList{"--headless", "--norestore", "--nologo", "--nolockcheck",
                                           "-env:UserInstallation=" + QUrl::fromLocalFile(scratch.filePath("profile")).toString(),
                                           "--convert-to", "html", "--outdir", outFolder}
                                   + copies,
                               scratch.path(), boundSeconds + boundSecondsPerFile * int(results.size()));
    static const QRegularExpression picture(QStringLiteral("<img\\b[^>]*\\bsrc=\"([^\"]*)\""),
                                            QRegularExpression::CaseInsensitiveOption);
    for (qsizetype i = 0; i < results.size(); ++i) {
        const QString stem = QFileInfo(copies[i]).completeBaseName();
        const QString html = outFolder + QLatin1Char('/') + stem + QStringLiteral(".html");
        Rendering rendering;
        rendering.rendered = run.ended && QFileInfo::exists(html);
        rendering.page = contentOf(html);
        rendering.text = rendering.page;
        for (const QRegularExpressionMatch &match : picture.globalMatch(QString::fromUtf8(rendering.page))) {
            const QString source = match.captured(1);
            if (!source.startsWith(stem + QStringLiteral("_html_")) && !source.startsWith(QLatin1String("data:")))
                rendering.live.append(QStringLiteral("a picture linked in: ") + source);
        }
        rendering.text += run.out + run.said;
        renderings.insert(results[i], rendering);
        QFile::remove(copies[i]);
    }
    return renderings;
}

} // namespace detail

// Renders each of `results` with the program for the markup its target
// `target` names (readerTarget() of it is one of renderedTargets()).
inline QHash<QString, Rendering> render(const QString &target, QStringList results)
{
    results.sort(); // the same batches on every run
    const QString reader = readerTarget(target);
    if (reader == QLatin1String("org")) {
        // Each file visited and exported as a user does in Emacs, to HTML and
        // to LaTeX; a failure is written beside the file and the next one is
        // exported. A link Org cannot resolve is marked, so that it does not
        // keep the rest of the page from being rendered.
        const QString program = QStringLiteral(
            "(progn (require 'org) (require 'ox-html) (require 'ox-latex) (setq org-export-with-broken-links 'mark)"
            " (dolist (file command-line-args-left)"
            "  (condition-case failure"
            "      (with-current-buffer (find-file-noselect file)"
            "        (org-html-export-to-html) (org-latex-export-to-latex) (kill-buffer))"
            "    (error (with-temp-file (concat file \".failed\") (insert (format \"%S\" failure))))))"
            " (setq command-line-args-left nil))");
        QHash<QString, Rendering> renderings = detail::batch(QStringLiteral("emacs"), {"-Q", "--batch", "--eval", program}, results,
                                                             {QStringLiteral(".html"), QStringLiteral(".tex")});
        for (auto it = renderings.begin(); it != renderings.end(); ++it)
            it->live = detail::liveLatex(detail::contentOf(detail::sibling(it.key(), QStringLiteral(".tex"))));
        return renderings;
    }
    if (reader == QLatin1String("asciidoc"))
        return detail::batch(QStringLiteral("asciidoctor"), {}, results, {QStringLiteral(".html")});
    if (reader == QLatin1String("rtf") || reader == QLatin1String("odt"))
        return detail::renderOffice(results);
    QHash<QString, Rendering> renderings;
    for (const QString &result : results) {
        const QString folder = QFileInfo(result).absolutePath();
        const QString name = QFileInfo(result).fileName();
        if (reader == QLatin1String("rst"))
            renderings.insert(result, detail::run(QStringLiteral("rst2html"), {name}, folder));
        else if (reader == QLatin1String("ms"))
            renderings.insert(result, detail::renderMs(result));
        else if (reader == QLatin1String("man"))
            // As pandoc's own route runs groff (tables, links, UTF-8 input),
            // to plain text as man shows a page on a terminal.
            renderings.insert(result, detail::run(QStringLiteral("groff"),
                                                  {"-man", "-mpdfmark", "-t", "-k", "-KUTF-8", "-Tutf8", "-P-cbou", name}, folder));
        else if (reader == QLatin1String("texinfo"))
            renderings.insert(result, detail::run(QStringLiteral("makeinfo"), {"--plaintext", "--force", "-o", "-", name}, folder));
        else if (reader == QLatin1String("docbook") || reader == QLatin1String("jats") || reader == QLatin1String("tei"))
            // The document with its XIncludes and its own entities resolved,
            // as an XML toolchain reads it, without the network.
            renderings.insert(result, detail::run(QStringLiteral("xmllint"), {"--xinclude", "--noent", "--nonet", name}, folder));
    }
    return renderings;
}

// The words a rendering shows: its text without markup tags, character
// references of the few characters HTML escapes resolved, blanks as single
// spaces.
inline QString shownWords(const QByteArray &rendering)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString text = QString::fromUtf8(rendering).remove(tag);
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text.simplified();
}

} // namespace TextConsumers
