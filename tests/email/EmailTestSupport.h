// Helpers shared by the e-mail tests: temporary messages, Python's own
// reading of generated messages, and running the converters.
#pragma once

#include "core/StepContext.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace EmailTestSupport {

inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

using ::readFile;

// Runs the message generator into `dir`; returns Python's expectations.
inline QJsonObject generateMessages(const QTemporaryDir &dir, int port = 9)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return {};
    QProcess process;
    process.start(python, {QStringLiteral(VELMORA_SOURCE_DIR "/tests/email/make_messages.py"), dir.path(),
                           QString::number(port)});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning() << process.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(readFile(dir.filePath(QStringLiteral("expected.json")))).object();
}

inline StepContext recordingContext(QStringList *lines)
{
    StepContext context;
    context.log = [lines](const QString &line) { lines->append(line); };
    return context;
}

inline QString escaped(QString text)
{
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    text.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return text;
}

// A mixed message of five inline parts (plain, HTML, two Base64 plain,
// plain) and an attached text: a reader shows "Part one" to "Part five" in
// order and only lists the attachment.
inline QByteArray fivePartMessage()
{
    return "From: ann@example.org\nSubject: Five\nMIME-Version: 1.0\n"
           "Content-Type: multipart/mixed; boundary=\"mix\"\n\n"
           "--mix\nContent-Type: text/plain; charset=us-ascii\n\nPart one in plain text.\n"
           "--mix\nContent-Type: text/html; charset=us-ascii\n\n<html><body><p>Part two in HTML.</p></body></html>\n"
           "--mix\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n\n"
           + QByteArray("Part three in Base64.\n").toBase64() + "\n"
           "--mix\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n\n"
           + QByteArray("Part four in Base64.\n").toBase64() + "\n"
           "--mix\nContent-Type: text/plain\n\nPart five in plain text.\n"
           "--mix\nContent-Type: text/plain; name=notes.txt\nContent-Disposition: attachment; filename=notes.txt\n\n"
           "Attached words.\n--mix--\n";
}

} // namespace EmailTestSupport
