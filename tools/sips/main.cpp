// sips: converts one picture to another image format.
//   sips -s format FORMAT [-s formatOptions QUALITY] [-Z PIXELS] INPUT --out OUTPUT
// FORMAT is one of avif bmp gif heic ico jpeg pdf png psd tga tiff; QUALITY is
// low, normal, high, best or a percentage; -Z fits the longest side within
// PIXELS. On failure one line goes to standard error, the exit status is 1 and
// no output file is left behind. A picture read otherwise than the file has it
// (a huge PDF page drawn at a lower resolution) is said on standard error in a
// line "sips: note: …".
#include "platform/images/ImageCodecs.h"
#include "platform/images/JpegTranscoder.h"

#include <QFileInfo>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QtGlobal>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <optional>

namespace {

// Decoders (libpng among them) may print their own diagnostics on standard
// error; while the picture is converted that goes to /dev/null, and our one
// line goes to the real standard error.
int reportDescriptor()
{
    static const int descriptor = [] {
        const int saved = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved >= 0 && null >= 0)
            dup2(null, STDERR_FILENO);
        if (null >= 0)
            close(null);
        return saved >= 0 ? saved : STDERR_FILENO;
    }();
    return descriptor;
}

int failWith(const QString &message)
{
    dprintf(reportDescriptor(), "sips: %s\n", message.toLocal8Bit().constData());
    return 1;
}

std::optional<double> parseQuality(const QString &value)
{
    if (value == "low")
        return 0.5;
    if (value == "normal")
        return 0.8;
    if (value == "high")
        return 0.9;
    if (value == "best")
        return 1.0;
    QString number = value;
    if (number.endsWith('%'))
        number.chop(1);
    bool ok = false;
    const double percent = number.toDouble(&ok);
    if (ok && percent >= 0 && percent <= 100)
        return percent / 100.0;
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    // Decoder warnings would add lines to the one-line error report.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    reportDescriptor();
    static const QSet<QString> formats{"avif", "bmp", "gif", "heic", "ico", "jpeg", "pdf",
                                       "png", "psd", "tga", "tiff"};
    const QString usage = QStringLiteral(
        "usage: sips -s format FORMAT [-s formatOptions QUALITY] [-Z PIXELS] INPUT --out OUTPUT");
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    QString format, input, output;
    double quality = 0.8;
    int fit = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == "-s" || arg == "--setProperty") {
            if (i + 2 >= args.size())
                return failWith(usage);
            const QString key = args[i + 1], value = args[i + 2];
            i += 2;
            if (key == "format") {
                if (!formats.contains(value))
                    return failWith(QStringLiteral("unsupported format \"%1\"").arg(value));
                format = value;
            } else if (key == "formatOptions") {
                const auto parsed = parseQuality(value);
                if (!parsed)
                    return failWith(QStringLiteral("unsupported formatOptions \"%1\"").arg(value));
                quality = *parsed;
            } else {
                return failWith(QStringLiteral("unsupported property \"%1\"").arg(key));
            }
        } else if (arg == "-Z" || arg == "--resampleHeightWidthMax") {
            bool ok = false;
            fit = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
            if (!ok || fit <= 0)
                return failWith(usage);
            ++i;
        } else if (arg == "--out" || arg == "-o") {
            if (i + 1 >= args.size())
                return failWith(usage);
            output = args[++i];
        } else if (arg.startsWith('-') && arg.size() > 1) {
            return failWith(QStringLiteral("unknown option \"%1\"").arg(arg));
        } else if (input.isEmpty()) {
            input = arg;
        } else {
            return failWith(usage);
        }
    }
    if (format.isEmpty() || input.isEmpty() || output.isEmpty())
        return failWith(usage);
    if (QFileInfo(output).isDir())
        return failWith(QStringLiteral("%1: the output is a folder").arg(output));

    QString error;
    // A JPEG photo goes to PNG, TIFF or HEIC a band of rows at a time.
    if (JpegTranscoder::writes(format)) {
        JpegTranscoder transcoder;
        if (transcoder.open(input, ImageCodecs::maxPixels)
            && (fit == 0 || (transcoder.size().width() <= fit && transcoder.size().height() <= fit))) {
            switch (transcoder.convert(output, format, quality, &error)) {
            case JpegTranscoder::Outcome::Converted:
                return 0;
            case JpegTranscoder::Outcome::InputFailed:
                return failWith(QStringLiteral("%1: %2").arg(input, error));
            case JpegTranscoder::Outcome::OutputFailed:
                return failWith(QStringLiteral("%1: %2").arg(output, error));
            }
        }
    }
    // From a file of several pictures (icons) take the largest, the first
    // of equal ones.
    QString note;
    QImage image = ImageCodecs::readLargestImage(input, &error, 0, &note);
    if (image.isNull())
        return failWith(QStringLiteral("%1: %2").arg(input, error.isEmpty() ? QStringLiteral("no picture") : error));
    if (fit > 0 && (image.width() > fit || image.height() > fit))
        image = image.scaled(fit, fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!ImageCodecs::writeImage(image, output, format, quality, &error))
        return failWith(QStringLiteral("%1: %2").arg(output, error));
    if (!note.isEmpty())
        dprintf(reportDescriptor(), "sips: note: %s\n", note.toLocal8Bit().constData());
    return 0;
}
