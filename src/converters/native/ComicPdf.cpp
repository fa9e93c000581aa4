#include "converters/native/ComicPdf.h"

#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "converters/native/ImagePdfWriter.h"
#include "core/OutputFiles.h"
#include "converters/native/PictureFiles.h"

#include <QFile>

namespace ComicPdf {

namespace {

ConversionFailure writeFailure()
{
    return ConversionFailure::commandFailed(QStringLiteral("PDFKit"), QStringLiteral("The PDF document could not be written."));
}

// Adds one page: a JPEG file as it is, anything else decoded.
bool addPage(ImagePdfWriter &writer, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.peek(3).startsWith("\xFF\xD8\xFF") && PictureFiles::isPlainJpeg(path) && writer.addJpegPage(file.readAll()))
        return true;
    file.close();
    const std::optional<QImage> image = PictureFiles::readFirst(path);
    return image && writer.addImagePage(*image);
}

} // namespace

int write(const QStringList &pictures, const QString &output, std::stop_token stopToken)
{
    // The pages stream into a temporary file beside the output, which
    // replaces the output once every page is in.
    ImagePdfWriter writer(output);
    if (!writer.open())
        throw writeFailure();
    for (const QString &picture : pictures) {
        if (stopToken.stop_requested())
            throw CancellationError();
        addPage(writer, picture);
    }
    if (writer.pageCount() == 0)
        return 0;
    OutputFiles::removeExisting(output);
    if (!writer.finish())
        throw writeFailure();
    return writer.pageCount();
}

} // namespace ComicPdf
