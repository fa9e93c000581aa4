#include "converters/engines/MagickWorkload.h"

#include "core/EngineMemoryBounds.h"

#include <QFile>

#include <algorithm>

namespace {

constexpr uint64_t kGiB = uint64_t(1) << 30;

// Address space for each pixel of laid-out frames, beyond what any run
// needs: the encoder's copy of each frame (four bytes) and as much again for
// the frames ImageMagick holds. A 1080p GIF of 60 frames needs between 1 and
// 1.5 GiB in all and gets 1.9 GiB.
constexpr uint64_t kBytesPerPixel = 8;
constexpr uint64_t kCeiling = 4 * kGiB;

// ImageMagick's own limit on the frames of one file.
constexpr uint64_t kMostFrames = 10000;

uint16_t littleEndian16(const QByteArray &bytes, int at)
{
    return uint16_t(uchar(bytes.at(at)) | uchar(bytes.at(at + 1)) << 8);
}

// Skips a chain of data sub-blocks; false at a cut.
bool skipSubBlocks(QFile &file)
{
    char size = 0;
    while (file.getChar(&size)) {
        if (size == 0)
            return true;
        if (file.skip(uchar(size)) != uchar(size))
            return false;
    }
    return false;
}

// A file cannot stand for more laid-out frames than it holds pixels of its
// own, or than so many pixels for each of its bytes: a kilobyte of one-pixel
// frames on a huge screen is no picture anyone made.
constexpr uint64_t kPixelsPerByte = 16;

// Frames times the logical screen, as far as the file justifies it, walking
// the blocks of the file without decoding any picture.
uint64_t gifPixels(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = file.read(13);
    if (header.size() != 13 || !header.startsWith("GIF8"))
        return 0;
    const uint64_t screen = uint64_t(littleEndian16(header, 6)) * littleEndian16(header, 8);
    const uchar flags = uchar(header.at(10));
    if ((flags & 0x80) && file.skip(3 << ((flags & 7) + 1)) != (3 << ((flags & 7) + 1)))
        return 0;
    uint64_t laidOut = 0;  // every frame on the whole screen
    uint64_t encoded = 0;  // the frames' own rectangles
    char introducer = 0;
    uint64_t frames = 0;
    while (frames < kMostFrames && file.getChar(&introducer)) {
        if (introducer == 0x21) {
            char label = 0;
            if (!file.getChar(&label) || !skipSubBlocks(file))
                break;
        } else if (introducer == 0x2c) {
            const QByteArray descriptor = file.read(9);
            if (descriptor.size() != 9)
                break;
            const uint64_t area = uint64_t(littleEndian16(descriptor, 4)) * littleEndian16(descriptor, 6);
            const uchar local = uchar(descriptor.at(8));
            const qint64 table = (local & 0x80) ? 3 << ((local & 7) + 1) : 0;
            laidOut += std::max(screen, area);
            encoded += area;
            ++frames;
            char codeSize = 0;
            if (file.skip(table) != table || !file.getChar(&codeSize) || !skipSubBlocks(file))
                break;
        } else {
            break;  // the trailer, or bytes no reader goes past
        }
    }
    return std::min(laidOut, std::max(encoded, uint64_t(file.size()) * kPixelsPerByte));
}

} // namespace

uint64_t MagickWorkload::pixels(const QString &path, const QString &extension)
{
    return extension.compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0 ? gifPixels(path) : 0;
}

MemoryBound MagickWorkload::bound(uint64_t pixels)
{
    const MemoryBound general = EngineMemoryBounds::forTool(QStringLiteral("magick"));
    const uint64_t wanted = general.bytes + std::min(pixels, kCeiling / kBytesPerPixel) * kBytesPerPixel;
    return {general.kind, std::clamp(wanted, general.bytes, std::max(general.bytes, kCeiling))};
}
