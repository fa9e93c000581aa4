#pragma once

// The programs that read text results, run as their users run them, each in
// the result's own folder: docutils (rst2html), Emacs's Org export, groff
// with the ms or man macros, makeinfo and Asciidoctor. Emacs and Asciidoctor
// take every result of their markup in one run, as their start-up outweighs
// a small document's rendering.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

struct Rendering {
    bool rendered = false; // the program ran to its end and wrote a rendering
    QByteArray text;       // the rendering, then what the program said
};

namespace TextConsumers {

// The catalog's text targets that a program installed for the tests renders.
inline QStringList renderedTargets()
{
    return {"rst", "org", "ms", "man", "texinfo", "asciidoc"};
}

namespace detail {

inline Rendering run(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    const bool ran = process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit;
    Rendering rendering;
    rendering.text = process.readAllStandardOutput();
    rendering.rendered = ran && process.exitCode() == 0 && !rendering.text.isEmpty();
    rendering.text += process.readAllStandardError();
    return rendering;
}

// Each of `files` rendered into a file beside it with the suffix `.html`;
// what the batch said goes with every rendering.
inline QHash<QString, Rendering> batch(const QString &program, const QStringList &arguments, const QStringList &files)
{
    QHash<QString, Rendering> renderings;
    if (files.isEmpty())
        return renderings;
    QProcess process;
    process.setWorkingDirectory(QFileInfo(files.first()).absolutePath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments + files);
    process.waitForFinished(-1);
    const QByteArray said = process.readAll();
    for (const QString &file : files) {
        const QString html = QFileInfo(file).path() + QLatin1Char('/') + QFileInfo(file).completeBaseName() + QStringLiteral(".html");
        QFile rendered(html);
        Rendering rendering;
        rendering.rendered = !QFileInfo::exists(file + QStringLiteral(".failed")) && rendered.open(QIODevice::ReadOnly);
        if (rendered.isOpen())
            rendering.text = rendered.readAll();
        QFile failure(file + QStringLiteral(".failed"));
        if (failure.open(QIODevice::ReadOnly))
            rendering.text += failure.readAll();
        rendering.text += said;
        renderings.insert(file, rendering);
    }
    return renderings;
}

} // namespace detail

// Renders each of `results` with the program for the markup its target
// `target` names (one of renderedTargets()).
inline QHash<QString, Rendering> render(const QString &target, QStringList results)
{
    results.sort(); // the same batches on every run
    if (target == QLatin1String("org")) {
        // Each file visited and exported as a user does in Emacs; a failure
        // is written beside the file and the next one is exported. A link
        // Org cannot resolve is marked, so that it does not keep the rest of
        // the page from being rendered.
        const QString program = QStringLiteral(
            "(progn (require 'org) (setq org-export-with-broken-links 'mark)"
            " (dolist (file command-line-args-left)"
            "  (condition-case failure"
            "      (with-current-buffer (find-file-noselect file) (org-html-export-to-html) (kill-buffer))"
            "    (error (with-temp-file (concat file \".failed\") (insert (format \"%S\" failure))))))"
            " (setq command-line-args-left nil))");
        return detail::batch(QStringLiteral("emacs"), {"-Q", "--batch", "--eval", program}, results);
    }
    if (target == QLatin1String("asciidoc"))
        return detail::batch(QStringLiteral("asciidoctor"), {}, results);
    QHash<QString, Rendering> renderings;
    for (const QString &result : results) {
        const QString folder = QFileInfo(result).absolutePath();
        const QString name = QFileInfo(result).fileName();
        if (target == QLatin1String("rst"))
            renderings.insert(result, detail::run(QStringLiteral("rst2html"), {name}, folder));
        else if (target == QLatin1String("ms") || target == QLatin1String("man"))
            // As pandoc's own ms route runs it (tables, links, UTF-8 input),
            // to plain text.
            renderings.insert(result, detail::run(QStringLiteral("groff"),
                                                  {"-" + target, "-mpdfmark", "-t", "-k", "-KUTF-8", "-Tutf8", "-P-cbou", name}, folder));
        else if (target == QLatin1String("texinfo"))
            renderings.insert(result, detail::run(QStringLiteral("makeinfo"), {"--plaintext", "--force", "-o", "-", name}, folder));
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
