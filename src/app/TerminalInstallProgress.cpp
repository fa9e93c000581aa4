/*
 * Follows a running Terminal install through the files its script writes. Each poll rereads the
 * status and progress files whole, but reads only the new end of the log, and m_logOffset
 * remembers how many log bytes were already passed on. isDone checks for the done marker, and
 * exitText reads the exit status that the script writes before that marker.
 */
#include "app/TerminalInstallProgress.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// The whole file as strict UTF-8; none when missing or not UTF-8.
std::optional<QString> readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Decoding every byte and then checking hasError makes any invalid sequence reject the whole
    // file instead of yielding replacement characters.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Bytes at the end that start a UTF-8 sequence not yet complete.
qsizetype incompleteTail(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // continuation byte: look further back
        // Example: a tail E2 82 has continuation byte 82 at back 1 and lead byte E2, length 3, at
        // back 2, so 2 bytes are held back; a complete E2 82 AC gives 0.
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

} // namespace

std::optional<std::pair<int, int>> TerminalInstallProgress::parseProgress(const QString &text)
{
    // Example: " 2/5\n" gives (2, 5); "2/5/7" or "5" gives none.
    const QStringList pieces = text.trimmed().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    bool okA = false;
    bool okB = false;
    const int a = number.match(pieces[0]).hasMatch() ? pieces[0].toInt(&okA) : 0;
    const int b = number.match(pieces[1]).hasMatch() ? pieces[1].toInt(&okB) : 0;
    // toInt also fails on values outside the range of int, so those give none too.
    if (!okA || !okB)
        return std::nullopt;
    return std::make_pair(a, b);
}

QStringList TerminalInstallProgress::splitLines(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\r\v\f\u0085\u2028\u2029]"));
    return text.split(breaks, Qt::SkipEmptyParts);
}

TerminalInstallProgress::Poll TerminalInstallProgress::poll()
{
    Poll result;
    if (const auto status = readText(m_tracker.statusPath)) {
        const QString line = status->trimmed();
        if (!line.isEmpty())
            result.status = line;
    }
    if (const auto progress = readText(m_tracker.progressPath))
        result.progress = parseProgress(*progress);

    // Only what was added since the last poll is read; a sequence cut by a
    // write still in progress waits for the next poll.
    QFile log(m_tracker.logPath);
    if (log.open(QIODevice::ReadOnly) && log.size() > m_logOffset && log.seek(m_logOffset)) {
        QByteArray added = log.readAll();
        added.chop(incompleteTail(added));
        if (!added.isEmpty()) {
            // Only the bytes handed on advance the offset, so a held-back tail is read again on
            // the next poll.
            m_logOffset += added.size();
            result.newLogLines = splitLines(QString::fromUtf8(added));
        }
    }
    return result;
}

bool TerminalInstallProgress::isDone() const
{
    return QFileInfo::exists(m_tracker.donePath);
}

QString TerminalInstallProgress::exitText() const
{
    const auto text = readText(m_tracker.exitPath);
    // A missing or unreadable exit file counts as a failure.
    return text ? text->trimmed() : QStringLiteral("1");
}
