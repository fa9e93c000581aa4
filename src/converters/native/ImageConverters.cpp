// Pictures inside the process: the image writer and loader, video frames,
// macOS and Windows icons, and one-picture web pages.
#include "converters/native/NativeConverters.h"
#include "core/TemporaryItems.h"

#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "converters/engines/EngineRunners.h"
#include "converters/engines/MagickConfinement.h"
#include "converters/engines/PlainFileNames.h"
#include "converters/engines/StandInRunner.h"
#include "core/Errors.h"
#include "platform/images/IcoWriter.h"
#include "platform/images/IconPicture.h"
#include "platform/images/ImageCodecs.h"
#include "platform/media/MediaAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <cerrno>
#include <sys/stat.h>
#include <cmath>

namespace ConversionEngine {

namespace {

constexpr std::array<int, 5> icnsBaseSizes{16, 32, 128, 256, 512};
// The pictures are handed to IcoWriter in this order, largest first.
constexpr std::array<int, 6> icoSizes{256, 128, 64, 48, 32, 16};

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// dot > 0 leaves a name that only starts with a dot, such as ".hidden", whole. "a.b.png" becomes
// "a.b".
QString baseName(const QString &path)
{
    QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name;
}

QString sizeText(const QImage &image)
{
    return QString::number(image.width()) + QLatin1Char('x') + QString::number(image.height());
}

// `source` is the file actually decoded, which may be a temporary PNG. The message names `input`,
// the file the user gave. The reader's own explanation is added after a space only when there is
// one.
QImage readSource(const QString &source, const QString &input)
{
    QString problem;
    const std::optional<QImage> image = loadImage(source, &problem);
    if (!image)
        throw ConversionFailure::commandFailed(QStringLiteral("ImageIO"),
                                               fileName(input) + QStringLiteral(" could not be read as an image.")
                                                   + (problem.isEmpty() ? QString() : QLatin1Char(' ') + problem));
    return *image;
}

// A null result from IconPicture::draw becomes a failure that names the side that could not be
// drawn.
QImage iconPicture(const QImage &source, int side)
{
    const QImage picture = IconPicture::draw(source, side);
    if (picture.isNull())
        throw ConversionFailure::commandFailed(QStringLiteral("ImageIO"),
                                               QStringLiteral("Icon size ") + QString::number(side)
                                                   + QStringLiteral(" could not be drawn."));
    return picture;
}

// Runs ImageMagick on the first picture of `input`, writing a PNG.
void magickToPNG(const QString &input, const QString &png, const StepContext &context, const QString &logLine)
{
    // "filename:literal": "%d" and the like in a name are not frame numbers.
    const QString extension = QFileInfo(input).suffix().toLower();
    // Magick runs on names.input() and names.output(), not on the given paths. If
    // runConfinedMagick throws, deliver() is never reached.
    const PlainFileNames names(input, extension, png, QStringLiteral("png"));
    runConfinedMagick(extension, input, names.input(), names.output(),
                      [&](const QString &result) {
                          // The define comes before the input so that it applies when the input
                          // name is read. "[0]" picks the first frame.
                          return QStringList{"-define", "filename:literal=true",
                                             MagickConfinement::pinned(names.input(), extension) + QStringLiteral("[0]"),
                                             result};
                      },
                      context, std::nullopt, logLine);
    names.deliver();
}

QString escapeHTML(QString text)
{
    // '&' is replaced first so that the entities added below are not escaped again. "<" becomes
    // "&lt;", not "&amp;lt;".
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    text.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return text;
}

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // The destination changes only at commit(). A failed open, a short write or a failed commit
    // leaves it as it was and throws with the file's error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw PlatformError(QStringLiteral("“%1” could not be written: %2").arg(fileName(path), file.errorString()));
}

} // namespace

// Built once on first use. Keys are lower-case extensions, and "jpg" and "jpeg" both map to
// image/jpeg.
const QHash<QString, QString> &imageMIMETypes()
{
    static const QHash<QString, QString> types{
        {QStringLiteral("avif"), QStringLiteral("image/avif")}, {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},   {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},  {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
    };
    return types;
}

void writeImage(const QImage &image, const QString &output, const QString &format, double quality)
{
    // A format with no writer is reported as an unsupported step. A writer that fails on this
    // picture is reported as a failed command.
    if (!ImageCodecs::canWrite(format))
        throw ConversionFailure::unsupportedStep(QStringLiteral("image"), format);
    if (!ImageCodecs::writeImage(image, output, format, quality))
        throw ConversionFailure::commandFailed(QStringLiteral("ImageIO"), QStringLiteral("The ") + format.toUpper()
                                                   + QStringLiteral(" file could not be written."));
}

std::optional<QImage> loadImage(const QString &input, QString *error)
{
    // The largest picture of an icon file, and only that one is decoded;
    // files of many pictures (animations) stand for their first picture.
    const QImage picture = ImageCodecs::readLargestImage(input, error, 8);
    // The reason for failure is left in `error` by ImageCodecs::readLargestImage.
    if (picture.isNull())
        return std::nullopt;
    return picture;
}

void grabVideoFrame(const QString &input, const QString &output, const QString &target, const StepContext &context)
{
    context.logLine(QStringLiteral("AVFoundation: frame from ") + fileName(input));
    QString error;
    const std::optional<double> duration = MediaAccess::duration(input, &error);
    if (!duration)
        throw PlatformError(error);
    // The frame is taken at a tenth of the duration, capped at 2 seconds: 12 s gives 1.2 s and 60
    // s gives 2 s. An infinite or NaN duration gives 0.
    const double seconds = std::isfinite(*duration) ? std::min(2.0, *duration * 0.1) : 0.0;
    const QImage frame = MediaAccess::stillFrame(input, seconds, &error, context.stopToken);
    if (frame.isNull()) {
        // Cancellation is checked before the error, so a frame that stopped because stopToken
        // fired is reported as cancellation.
        context.checkCancellation();
        throw PlatformError(error);
    }
    writeImage(frame, output, target, 0.9);
}

void convertToICNS(const QString &input, const QString &output, const std::optional<QString> &transcoder,
                   const StepContext &context)
{
    QString source = input;
    TemporaryItems temporaries;
    // An empty optional compares unequal, so without a transcoder the input is decoded directly.
    if (transcoder == QStringLiteral("magick")) {
        const QString png = temporaries.newFile(QStringLiteral("png"));
        magickToPNG(input, png, context, QStringLiteral("magick ") + fileName(input) + QStringLiteral(" -> PNG"));
        source = png;
    }
    // The picture is decoded once, and every icon size is drawn from it.
    const QImage picture = readSource(source, input);

    const QString iconset = temporaries.newFolder(QStringLiteral(".iconset"));

    context.logLine(QStringLiteral("Drawing icon sizes from ") + sizeText(picture));
    for (const int base : icnsBaseSizes) {
        for (const int scale : {1, 2}) {
            const QString name = QStringLiteral("icon_%1x%1%2.png").arg(base).arg(scale == 2 ? QStringLiteral("@2x") : QString());
            writeImage(iconPicture(picture, base * scale), QDir(iconset).filePath(name), QStringLiteral("png"), 0.9);
        }
    }
    // `temporaries` stays in scope until after iconutil returns, so the PNG and the iconset folder
    // are still there while it runs.
    StandInRunner::run(
        QStringLiteral("iconutil"), iconset, StandInRunner::Source::file, output,
        [&](const QString &result) {
            return QStringList{QStringLiteral("-c"), QStringLiteral("icns"), iconset, QStringLiteral("-o"), result};
        },
        context, QStringLiteral("iconutil -c icns ") + fileName(iconset));
}

void convertToICO(const QString &input, const QString &output, const StepContext &context)
{
    // The file is opened before any size is drawn. A throw from iconPicture leaves the QSaveFile
    // uncommitted, so the destination is not replaced.
    const QImage picture = readSource(input, input);
    context.logLine(QStringLiteral("Drawing icon sizes 256 to 16 from ") + sizeText(picture));

    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly))
        throw ConversionFailure::commandFailed(QStringLiteral("ImageIO"), QStringLiteral("The ICO file could not be created."));
    QList<QImage> pictures;
    for (const int side : icoSizes)
        pictures.append(iconPicture(picture, side));
    QString error;
    // commit() runs only when IcoWriter succeeds.
    if (!IcoWriter::write(pictures, &file, &error) || !file.commit())
        throw ConversionFailure::commandFailed(QStringLiteral("ImageIO"), QStringLiteral("The ICO file could not be written."));
}

void convertImageToHTML(const QString &from, const QString &input, const QString &output,
                        const std::optional<QString> &transcoder, const StepContext &context)
{
    // A format missing from imageMIMETypes() is labelled image/png.
    QString mimeType = imageMIMETypes().value(from, QStringLiteral("image/png"));
    QString picture = input;
    TemporaryItems temporaries;
    // Any transcoder other than "sips" goes through magick. Both produce a PNG, which is why the
    // MIME type is reset below.
    if (transcoder) {
        const QString png = temporaries.newFile(QStringLiteral("png"));
        if (*transcoder == QStringLiteral("sips"))
            runSips(QStringLiteral("png"), input, png, context);
        else
            magickToPNG(input, png, context, QString());
        picture = png;
        mimeType = QStringLiteral("image/png");
    }
    context.logLine(QStringLiteral("Embedding ") + fileName(input) + QStringLiteral(" in a web page"));

    QFile file(picture);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(QStringLiteral("“%1” could not be read: %2").arg(fileName(picture), file.errorString()));
    // readAll() signals a read error only through error(), so the check comes after the data is
    // read.
    const QByteArray base64 = file.readAll().toBase64();
    if (file.error() != QFileDevice::NoError)
        throw PlatformError(QStringLiteral("“%1” could not be read: %2").arg(fileName(picture), file.errorString()));
    file.close();

    // The escaped name serves as both the page title and the img alt text.
    const QString title = escapeHTML(baseName(input));
    const QString page = QStringLiteral("<!doctype html>\n<html>\n"
                                        "<head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                                        "content=\"width=device-width, initial-scale=1\"><title>")
        + title + QStringLiteral("</title></head>\n")
        + QStringLiteral("<body style=\"margin:0;background:#111;display:flex;min-height:100vh;"
                         "align-items:center;justify-content:center\">\n<img alt=\"")
        + title + QStringLiteral("\" style=\"max-width:100%;height:auto\" src=\"data:") + mimeType
        + QStringLiteral(";base64,") + QString::fromLatin1(base64) + QStringLiteral("\">\n</body>\n</html>");
    writeFileAtomically(output, page.toUtf8());
}

} // namespace ConversionEngine
