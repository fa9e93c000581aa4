#include "platform/images/JpegScans.h"

#include <QFile>

#include <cstring>

namespace JpegScans {

namespace {

constexpr uchar startOfImage = 0xD8, endOfImage = 0xD9, startOfScan = 0xDA, temporary = 0x01;

bool isRestart(uchar marker) { return marker >= 0xD0 && marker <= 0xD7; }

} // namespace

int count(QByteArrayView bytes, int stopAfter)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype size = bytes.size();
    if (size < 2 || data[0] != 0xFF || data[1] != startOfImage)
        return 0;
    int scans = 0;
    qsizetype at = 2;
    while (at + 1 < size) {
        if (data[at] != 0xFF)
            return scans;
        while (at + 1 < size && data[at + 1] == 0xFF) // fill bytes
            ++at;
        if (at + 1 >= size)
            return scans;
        const uchar marker = data[at + 1];
        at += 2;
        if (marker == endOfImage)
            return scans;
        if (isRestart(marker) || marker == temporary || marker == startOfImage)
            continue;
        if (at + 2 > size)
            return scans;
        at += (qsizetype(data[at]) << 8) | data[at + 1];
        if (marker != startOfScan)
            continue;
        if (++scans > stopAfter)
            return scans;
        // The entropy-coded data runs to the next marker other than a
        // stuffed zero or a restart.
        for (;;) {
            const void *found = at < size ? std::memchr(data + at, 0xFF, size_t(size - at)) : nullptr;
            if (!found)
                return scans;
            at = static_cast<const uchar *>(found) - data;
            if (at + 1 >= size)
                return scans;
            const uchar next = data[at + 1];
            if (next == 0x00 || isRestart(next) || next == 0xFF) {
                at += next == 0xFF ? 1 : 2;
                continue;
            }
            break;
        }
    }
    return scans;
}

bool withinLimit(QByteArrayView bytes, QString *error)
{
    if (count(bytes, maxScans) <= maxScans)
        return true;
    if (error)
        *error = QStringLiteral("The JPEG picture has more than %1 scans; this program decodes at most %1.")
                     .arg(maxScans);
    return false;
}

bool fileWithinLimit(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return true;
    const uchar *mapped = file.map(0, file.size());
    if (mapped)
        return withinLimit(QByteArrayView(mapped, file.size()), error);
    return withinLimit(file.readAll(), error);
}

} // namespace JpegScans
