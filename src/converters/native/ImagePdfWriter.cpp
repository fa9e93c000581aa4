/*
 * Writes a PDF in which each page holds one picture. The pages are streamed in the order the calls
 * come, and the order must be open, then any number of addJpegPage or addImagePage calls, then
 * finish. Each page adds its image objects, a content stream and a page object, and beginObject
 * records the byte offset of each one in m_offsets. open reserves object numbers 1 and 2, which
 * finish fills with the catalog and the page tree before it writes the cross-reference table and
 * the trailer. write counts every byte in m_position and sets m_failed on a short write; after
 * that, later writes are skipped and finish cancels the file.
 */
#include "converters/native/ImagePdfWriter.h"

namespace {

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

// zlib data for a FlateDecode stream: qCompress puts a 4-byte length first.
QByteArray deflate(const QByteArray &data)
{
    // Level 6 compression. When the result is shorter than the 4-byte prefix, an empty stream is
    // returned.
    QByteArray compressed = qCompress(data, 6);
    return compressed.size() >= 4 ? compressed.mid(4) : QByteArray();
}

} // namespace

ImagePdfWriter::ImagePdfWriter(const QString &path) : m_file(path) {}

// A writer destroyed before a successful finish() discards its temporary file, so the destination
// keeps its old contents. commit() closes the file, so a finished writer is not cancelled here.
ImagePdfWriter::~ImagePdfWriter()
{
    if (m_file.isOpen())
        m_file.cancelWriting();
}

bool ImagePdfWriter::open()
{
    if (!m_file.open(QIODevice::WriteOnly))
        return false;
    // Objects 1 (catalog) and 2 (page tree) are written last.
    m_offsets = {0, 0};
    write(QByteArrayLiteral("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
    return !m_failed;
}

void ImagePdfWriter::write(const QByteArray &bytes)
{
    if (m_failed)
        return;
    // A short write latches m_failed. Every later write() then returns at once, and finish()
    // cancels the file.
    if (m_file.write(bytes) != bytes.size())
        m_failed = true;
    m_position += bytes.size();
}

// Records where the object starts, then numbers it by its position in m_offsets. For example,
// after open() with one object already added, the size becomes 4, so the object written now is "4
// 0 obj".
int ImagePdfWriter::beginObject()
{
    m_offsets.append(m_position);
    const int object = int(m_offsets.size());
    write(number(object) + " 0 obj\n");
    return object;
}

// /Length is the exact byte count of `data`. The newline before "endstream" comes after the
// counted bytes.
void ImagePdfWriter::writeStream(const QByteArray &dictionary, const QByteArray &data)
{
    write("<< " + dictionary + " /Length " + number(data.size()) + " >>\nstream\n");
    write(data);
    write("\nendstream\nendobj\n");
}

void ImagePdfWriter::addPage(int imageObject, int width, int height)
{
    // The cm operator scales the image's unit square to width x height points. An 800x600 picture
    // therefore fills a page of 800x600 points, matching the MediaBox below.
    const QByteArray content = "q " + number(width) + " 0 0 " + number(height) + " 0 0 cm /Im0 Do Q\n";
    const int contentObject = beginObject();
    writeStream(QByteArray(), content);

    // The page names object 2 as its parent. That object does not exist until finish() writes it
    // under that number.
    const int pageObject = beginObject();
    write("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(width) + " " + number(height)
          + "] /Resources << /XObject << /Im0 " + number(imageObject) + " 0 R >> >> /Contents "
          + number(contentObject) + " 0 R >>\nendobj\n");
    m_pages.append(pageObject);
}

// Walks the segments from the start of the data until the first frame header, without decoding
// anything.
bool ImagePdfWriter::jpegInfo(const QByteArray &jpeg, int *width, int *height, int *components)
{
    const auto *data = reinterpret_cast<const unsigned char *>(jpeg.constData());
    const qsizetype size = jpeg.size();
    // The data must be at least 4 bytes long and begin with 0xFF 0xD8.
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    qsizetype at = 2;
    // Each step needs the marker pair and the two length bytes, hence at + 4.
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return false;
        const unsigned char marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // These markers carry no length field, so only their two bytes are skipped.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)  // end of image or start of scan before any frame
            return false;
        // The length is big-endian and counts its own two bytes. The segment therefore ends at at
        // + 2 + length: a length of 16 at at = 2 puts the next marker at 20.
        const int length = (data[at + 2] << 8) | data[at + 3];
        if (length < 2 || at + 2 + length > size)
            return false;
        // Frame header layout: precision, height (2 bytes), width (2 bytes), component count. A
        // length of at least 8 keeps frame[5] inside the segment.
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            if (length < 8)
                return false;
            const unsigned char *frame = data + at + 4;
            const int precision = frame[0];
            *height = (frame[1] << 8) | frame[2];
            *width = (frame[3] << 8) | frame[4];
            *components = frame[5];
            // Only 8-bit samples with 1 or 3 components are accepted. Those are the two cases
            // addJpegPage maps to /DeviceGray and /DeviceRGB.
            return precision == 8 && *width > 0 && *height > 0 && (*components == 1 || *components == 3);
        }
        // 0xC4, 0xC8 and 0xCC fall inside this range but are passed over like any other segment.
        if ((marker >= 0xC3 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return false;  // lossless, hierarchical or arithmetic-coded frames
        at += 2 + length;
    }
    return false;
}

bool ImagePdfWriter::addJpegPage(const QByteArray &jpeg)
{
    int width = 0, height = 0, components = 0;
    if (m_failed || !jpegInfo(jpeg, &width, &height, &components))
        return false;
    const int imageObject = beginObject();
    // The JPEG bytes are stored unchanged under /DCTDecode. The size and colour space come from
    // jpegInfo, not from decoding the picture.
    writeStream("/Type /XObject /Subtype /Image /Width " + number(width) + " /Height " + number(height)
                    + " /ColorSpace " + (components == 1 ? "/DeviceGray" : "/DeviceRGB")
                    + " /BitsPerComponent 8 /Filter /DCTDecode",
                jpeg);
    addPage(imageObject, width, height);
    return !m_failed;
}

bool ImagePdfWriter::addImagePage(const QImage &image)
{
    if (m_failed || image.isNull())
        return false;
    const int width = image.width();
    const int height = image.height();
    const bool alpha = image.hasAlphaChannel();
    // A picture with alpha never takes the grey path, because its alpha is split off into the RGB
    // branch's mask.
    const bool gray = image.isGrayscale() && !alpha;

    QByteArray pixels;
    QByteArray mask;
    if (gray) {
        const QImage plane = image.convertToFormat(QImage::Format_Grayscale8);
        pixels.reserve(qsizetype(width) * height);
        for (int y = 0; y < height; ++y)
            pixels.append(reinterpret_cast<const char *>(plane.constScanLine(y)), width);
    } else {
        const QImage rgb = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        pixels.reserve(qsizetype(width) * height * 3);
        if (alpha)
            mask.reserve(qsizetype(width) * height);
        for (int y = 0; y < height; ++y) {
            const auto *line = reinterpret_cast<const char *>(rgb.constScanLine(y));
            if (!alpha) {
                pixels.append(line, qsizetype(width) * 3);
                continue;
            }
            for (int x = 0; x < width; ++x) {
                // In RGBA8888 each pixel is 4 bytes in R,G,B,A order. The first three bytes go to
                // the colour plane and byte 3 goes to the mask.
                pixels.append(line + x * 4, 3);
                mask.append(line[x * 4 + 3]);
            }
        }
    }

    int maskObject = 0;
    if (alpha) {
        // The mask is written first so that its object number is known when the image's /SMask
        // refers to it.
        maskObject = beginObject();
        writeStream("/Type /XObject /Subtype /Image /Width " + number(width) + " /Height " + number(height)
                        + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                    deflate(mask));
    }
    const int imageObject = beginObject();
    QByteArray dictionary = "/Type /XObject /Subtype /Image /Width " + number(width) + " /Height " + number(height)
        + " /ColorSpace " + (gray ? "/DeviceGray" : "/DeviceRGB") + " /BitsPerComponent 8 /Filter /FlateDecode";
    if (maskObject)
        dictionary += " /SMask " + number(maskObject) + " 0 R";
    writeStream(dictionary, deflate(pixels));
    addPage(imageObject, width, height);
    return !m_failed;
}

bool ImagePdfWriter::finish()
{
    if (m_failed || !m_file.isOpen())
        return false;
    // The catalog and the page tree go into the slots reserved by open(), as objects 1 and 2.
    m_offsets[0] = m_position;
    write("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    m_offsets[1] = m_position;
    QByteArray kids;
    for (int page : m_pages)
        kids += number(page) + " 0 R ";
    write("2 0 obj\n<< /Type /Pages /Kids [" + kids + "] /Count " + number(m_pages.size()) + " >>\nendobj\n");

    const qint64 xref = m_position;
    // N objects give N + 1 entries, because entry 0 is the free head of the list. Each offset is
    // padded to 10 digits: offset 15 becomes "0000000015".
    QByteArray table = "xref\n0 " + number(m_offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qint64 offset : m_offsets)
        table += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    write(table);
    // startxref points back at the byte where "xref" begins.
    write("trailer\n<< /Size " + number(m_offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + number(xref)
          + "\n%%EOF\n");
    // A short write anywhere, including in this final table, cancels the file instead of
    // committing a broken PDF.
    if (m_failed) {
        m_file.cancelWriting();
        return false;
    }
    return m_file.commit();
}
