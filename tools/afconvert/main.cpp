// afconvert: converts an audio file (or the soundtrack of a movie).
//   afconvert -f FILETYPE -d DATAFORMAT [-b BITRATE] INPUT OUTPUT
// Pairs: adts/aac, AIFF/BEI16, NeXT/BEI16, caff/LEI16, flac/flac, m4af/aac,
// Sd2f/BEI16, WAVE/LEI16. Sound Designer II files have no resource fork
// here: Sd2f writes the big-endian 16-bit sample data alone, at 44.1 kHz
// stereo, which is how an .sd2 input is read back. On failure one
// line goes to standard error, the exit status is 1 and no output is left.
#include "platform/media/MediaAccess.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <cstdio>

namespace {

int failWith(const QString &message)
{
    std::fprintf(stderr, "afconvert: %s\n", message.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    const QString usage =
        QStringLiteral("usage: afconvert -f FILETYPE -d DATAFORMAT [-b BITRATE] INPUT OUTPUT");
    // (file type, data format) to (container, encoder).
    static const QHash<QString, QPair<QString, QString>> encodings{
        {"adts/aac", {"adts", "aac"}},           {"AIFF/BEI16", {"aiff", "pcm_s16be"}},
        {"NeXT/BEI16", {"au", "pcm_s16be"}},     {"caff/LEI16", {"caf", "pcm_s16le"}},
        {"flac/flac", {"flac", "flac"}},         {"m4af/aac", {"ipod", "aac"}},
        {"Sd2f/BEI16", {"s16be", "pcm_s16be"}},  {"WAVE/LEI16", {"wav", "pcm_s16le"}}};

    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    QString fileType, dataFormat;
    QStringList files;
    int bitRate = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == "-f" || arg == "--file") {
            if (i + 1 >= args.size())
                return failWith(usage);
            fileType = args[++i];
        } else if (arg == "-d" || arg == "--data") {
            if (i + 1 >= args.size())
                return failWith(usage);
            dataFormat = args[++i];
        } else if (arg == "-b" || arg == "--bitrate") {
            bool ok = false;
            bitRate = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
            if (!ok || bitRate <= 0)
                return failWith(usage);
            ++i;
        } else if (arg.startsWith('-') && arg.size() > 1) {
            return failWith(QStringLiteral("unknown option \"%1\"").arg(arg));
        } else {
            files.append(arg);
        }
    }
    if (fileType.isEmpty() || dataFormat.isEmpty() || files.size() != 2)
        return failWith(usage);
    const auto encoding = encodings.constFind(fileType + '/' + dataFormat);
    if (encoding == encodings.constEnd())
        return failWith(QStringLiteral("unsupported file type and data format \"%1\" / \"%2\"").arg(fileType, dataFormat));
    if (QFileInfo(files[1]).isDir())
        return failWith(QStringLiteral("%1: the output is a folder").arg(files[1]));

    MediaAccess::AudioEncoding target;
    target.container = encoding->first;
    target.codec = encoding->second;
    target.bitRate = target.codec == "aac" ? (bitRate > 0 ? bitRate : 192000) : 0;
    if (target.container == "s16be") {
        target.sampleRate = MediaAccess::soundDesignerSampleRate;
        target.channels = MediaAccess::soundDesignerChannels;
    }
    QString error;
    if (!MediaAccess::transcodeAudio(files[0], files[1], target, &error))
        return failWith(QStringLiteral("%1: %2").arg(files[0], error));
    return 0;
}
