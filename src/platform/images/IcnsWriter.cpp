/*
 * Builds ICNS files. elementType maps a point size and scale to a four-character block type. The
 * picture overload encodes each square image as PNG under the type of its pixel side. The element
 * overload frames each block as its type, a big-endian length and the data, then prefixes
 * everything with "icns" and the total length. Nothing reaches the device until every element has
 * passed its checks.
 */
#include "platform/images/IcnsWriter.h"

#include "platform/common/ByteFields.h"

#include <QBuffer>
#include <QIODevice>

namespace {

constexpr auto put32 = ByteFields::appendBE32;

} // namespace

QByteArray IcnsWriter::elementType(int baseSize, int scale)
{
    // Scale 1 maps the side in pixels. Scale 2 maps the base point size, so 16 at 2x (32 pixels)
    // is ic11.
    if (scale == 1) {
        switch (baseSize) {
        case 16: return "icp4";
        case 32: return "icp5";
        case 64: return "icp6";
        case 128: return "ic07";
        case 256: return "ic08";
        case 512: return "ic09";
        default: return {};
        }
    }
    if (scale == 2) {
        switch (baseSize) {
        case 16: return "ic11";
        case 32: return "ic12";
        case 128: return "ic13";
        case 256: return "ic14";
        case 512: return "ic10";
        default: return {};
        }
    }
    return {};
}

bool IcnsWriter::write(const QList<Element> &elements, QIODevice *device, QString *error)
{
    QByteArray body;
    for (const Element &element : elements) {
        if (element.type.size() != 4 || element.data.isEmpty()) {
            if (error)
                *error = QStringLiteral("An icon element is malformed.");
            return false;
        }
        body.append(element.type);
        // Each block's length counts its own 8-byte header, so a 1000-byte PNG gives 1008.
        put32(body, quint32(element.data.size() + 8));
        body.append(element.data);
    }
    QByteArray out("icns");
    // The file length also counts the file's 8-byte header, so a file holding one 1000-byte PNG
    // gives 1016.
    put32(out, quint32(body.size() + 8));
    out.append(body);
    if (device->write(out) != out.size()) {
        if (error)
            *error = device->errorString();
        return false;
    }
    return true;
}

bool IcnsWriter::write(const QList<QImage> &pictures, QIODevice *device, QString *error)
{
    QList<Element> elements;
    for (const QImage &picture : pictures) {
        const int side = picture.width();
        // A side of 1024 has no scale-1 type, so it takes ic10, the same type elementType gives
        // 512 at scale 2. Any other side elementType does not know gives an empty type and the
        // error.
        const QByteArray type = side == 1024 ? QByteArray("ic10") : elementType(side, 1);
        if (picture.height() != side || type.isEmpty()) {
            if (error)
                *error = QStringLiteral("Icon pictures must be squares of 16 to 1024 pixels.");
            return false;
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
        elements.append({type, png});
    }
    return write(elements, device, error);
}
