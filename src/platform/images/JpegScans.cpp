#include "platform/images/JpegScans.h"

#include "platform/common/MappedFile.h"

#include <algorithm>
#include <cstring>

namespace JpegScans {

namespace {

constexpr uchar startOfImage = 0xD8, endOfImage = 0xD9, startOfScan = 0xDA, temporary = 0x01;

bool isRestart(uchar marker) { return marker >= 0xD0 && marker <= 0xD7; }

// Start-of-frame markers: 0xC0 to 0xCF but for the Huffman and arithmetic
// coding tables and the reserved 0xC8.
bool isFrame(uchar marker) { return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC; }

} // namespace

Outline outline(QByteArrayView bytes, int stopAfter)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype size = bytes.size();
    Outline found;
    if (size < 2 || data[0] != 0xFF || data[1] != startOfImage)
        return found;
    const auto endedAt = [&](qsizetype at) {
        found.end = std::min(at, size);
        return found;
    };
    // The next marker from `at`: 0xFF followed by a byte other than a
    // stuffed zero, a restart or another 0xFF; its position, or -1.
    const auto nextMarker = [&](qsizetype at, bool inScan) -> qsizetype {
        for (;;) {
            const void *hit = at < size ? std::memchr(data + at, 0xFF, size_t(size - at)) : nullptr;
            if (!hit)
                return -1;
            at = static_cast<const uchar *>(hit) - data;
            if (at + 1 >= size)
                return -1;
            const uchar next = data[at + 1];
            if (next == 0xFF) {
                ++at;
                continue;
            }
            if (next == 0x00 || (inScan && isRestart(next))) {
                at += 2;
                continue;
            }
            return at;
        }
    };
    qsizetype at = 2;
    while ((at = nextMarker(at, false)) >= 0) {
        const uchar marker = data[at + 1];
        at += 2;
        if (marker == endOfImage) {
            found.complete = true;
            return endedAt(at);
        }
        if (isRestart(marker) || marker == temporary || marker == startOfImage)
            continue;
        if (at + 2 > size)
            return endedAt(size);
        // A frame header: length, precision, height, width.
        if (isFrame(marker) && found.size.isEmpty() && at + 7 <= size)
            found.size = QSize((data[at + 5] << 8) | data[at + 6], (data[at + 3] << 8) | data[at + 4]);
        at += (qsizetype(data[at]) << 8) | data[at + 1];
        if (at > size)
            return endedAt(size);
        if (marker != startOfScan)
            continue;
        if (++found.scans > stopAfter)
            return endedAt(at);
        // The entropy-coded data runs to the next marker.
        if ((at = nextMarker(at, true)) < 0)
            return endedAt(size);
    }
    return endedAt(size);
}

QString limitPassed(const Outline &outline)
{
    if (outline.scans > maxScans)
        return QStringLiteral("has more than %1 scans; this program decodes at most %1").arg(maxScans);
    if (outline.scans <= plainScans || outline.size.isEmpty())
        return {};
    const double megapixels = double(outline.size.width()) * outline.size.height() / 1e6;
    if (outline.scans * megapixels <= double(maxScanMegapixels))
        return {};
    const int allowed = std::max(plainScans, int(double(maxScanMegapixels) / megapixels));
    return QStringLiteral("has %1 scans over %2 megapixels; this program decodes at most %3 scans of a picture "
                          "that large")
        .arg(outline.scans)
        .arg(QString::number(megapixels, 'g', 3))
        .arg(allowed);
}

QString refusal(const Outline &outline)
{
    const QString passed = limitPassed(outline);
    return passed.isEmpty() ? QString() : QStringLiteral("The JPEG picture ") + passed + QLatin1Char('.');
}

int count(QByteArrayView bytes, int stopAfter)
{
    return outline(bytes, stopAfter).scans;
}

bool withinLimit(QByteArrayView bytes, QString *error)
{
    const QString refused = refusal(outline(bytes, maxScans));
    if (refused.isEmpty())
        return true;
    if (error)
        *error = refused;
    return false;
}

Outline outlineOfFile(const QString &path, int stopAfter)
{
    const MappedFile file(path);
    if (!file.isReadable())
        return {};
    return outline(file.bytes(), stopAfter);
}

bool fileWithinLimit(const QString &path, QString *error)
{
    const QString refused = refusal(outlineOfFile(path, maxScans));
    if (refused.isEmpty())
        return true;
    if (error)
        *error = refused;
    return false;
}

} // namespace JpegScans
