#include "PlistNesting.h"

#include <QList>

#include <cstdint>

namespace {

// A big-endian unsigned number of `size` bytes (1 to 8) at `at`.
quint64 bigEndian(const QByteArray &data, qsizetype at, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(data.at(at + i));
    return value;
}

} // namespace

PlistNesting::Verdict PlistNesting::check(const QByteArray &data, int limit)
{
    return data.startsWith("bplist00") ? checkBinary(data, limit) : checkXml(data, limit);
}

// The binary form is a table of objects that refer to each other by index;
// the trailer gives the sizes of offsets and references, the object count,
// the top object and where the offset table starts. The walk below visits
// each object once and remembers the depth below it, so shared objects cost
// nothing twice; an object met again on its own path is a cycle.
PlistNesting::Verdict PlistNesting::checkBinary(const QByteArray &data, int limit)
{
    constexpr qsizetype trailerSize = 32;
    if (data.size() < 8 + trailerSize)
        return Verdict::Damaged;
    const qsizetype trailer = data.size() - trailerSize;
    const int offsetSize = quint8(data.at(trailer + 6));
    const int referenceSize = quint8(data.at(trailer + 7));
    const quint64 objectCount = bigEndian(data, trailer + 8, 8);
    const quint64 topObject = bigEndian(data, trailer + 16, 8);
    const quint64 tableOffset = bigEndian(data, trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || referenceSize < 1 || referenceSize > 8 || objectCount == 0
        || objectCount > quint64(data.size()) || topObject >= objectCount || tableOffset < 8
        || tableOffset > quint64(trailer) || objectCount * quint64(offsetSize) > quint64(trailer) - tableOffset)
        return Verdict::Damaged;

    // The references held by object `index`, in `children`; false when the
    // object does not fit in the file.
    auto references = [&](quint64 index, QList<quint64> &children) {
        children.clear();
        const quint64 offset = bigEndian(data, qsizetype(tableOffset + index * quint64(offsetSize)), offsetSize);
        if (offset < 8 || offset >= tableOffset)
            return false;
        const quint8 marker = quint8(data.at(qsizetype(offset)));
        const int type = marker >> 4;
        if (type != 0xA && type != 0xC && type != 0xD)
            return true; // not a container
        quint64 count = marker & 0x0F;
        quint64 at = offset + 1;
        if (count == 0x0F) {
            if (at >= tableOffset || (quint8(data.at(qsizetype(at))) >> 4) != 0x1)
                return false;
            const int width = 1 << (quint8(data.at(qsizetype(at))) & 0x0F);
            if (width > 8 || at + 1 + quint64(width) > tableOffset)
                return false;
            count = bigEndian(data, qsizetype(at + 1), width);
            at += 1 + quint64(width);
        }
        const quint64 total = type == 0xD ? count * 2 : count;
        if (count > tableOffset || total * quint64(referenceSize) > tableOffset - at)
            return false;
        children.reserve(qsizetype(total));
        for (quint64 i = 0; i < total; ++i) {
            const quint64 child = bigEndian(data, qsizetype(at + i * quint64(referenceSize)), referenceSize);
            if (child >= objectCount)
                return false;
            children.append(child);
        }
        return true;
    };

    enum : qint32 { unknown = -1, onPath = -2 };
    QList<qint32> height(qsizetype(objectCount), unknown); // containers below an object, itself included
    struct Frame {
        quint64 object;
        QList<quint64> children;
        qsizetype next = 0;
        qint32 tallest = 0;
    };
    QList<Frame> path;
    Frame top{topObject, {}};
    if (!references(topObject, top.children))
        return Verdict::Damaged;
    height[qsizetype(topObject)] = onPath;
    path.append(std::move(top));
    while (!path.isEmpty()) {
        Frame &frame = path.last();
        if (frame.next == frame.children.size()) {
            const qint32 own = frame.tallest + 1;
            height[qsizetype(frame.object)] = own;
            path.removeLast();
            if (!path.isEmpty())
                path.last().tallest = std::max(path.last().tallest, own);
            continue;
        }
        const quint64 child = frame.children.at(frame.next++);
        const qint32 known = height.at(qsizetype(child));
        if (known == onPath)
            return Verdict::TooDeep; // a cycle nests without end
        if (known >= 0) {
            if (qsizetype(path.size()) + known > limit)
                return Verdict::TooDeep;
            frame.tallest = std::max(frame.tallest, known);
            continue;
        }
        if (path.size() >= limit)
            return Verdict::TooDeep;
        Frame next{child, {}};
        if (!references(child, next.children))
            return Verdict::Damaged;
        height[qsizetype(child)] = onPath;
        path.append(std::move(next));
    }
    return Verdict::Within;
}

// The XML form: every element that is opened and not closed at once adds a
// level. Comments, processing instructions, declarations and CDATA sections
// are skipped whole.
PlistNesting::Verdict PlistNesting::checkXml(const QByteArray &data, int limit)
{
    int depth = 0;
    qsizetype at = 0;
    const qsizetype size = data.size();
    const QByteArrayView view(data);
    while ((at = data.indexOf('<', at)) >= 0) {
        if (at + 1 >= size)
            break;
        const char next = data.at(at + 1);
        qsizetype end = -1;
        if (view.sliced(at).startsWith("<!--"))
            end = data.indexOf("-->", at + 4);
        else if (view.sliced(at).startsWith("<![CDATA["))
            end = data.indexOf("]]>", at + 9);
        else
            end = data.indexOf('>', at + 1);
        if (end < 0)
            break;
        if (next == '/') {
            depth = std::max(depth - 1, 0);
        } else if (next != '?' && next != '!' && data.at(end - 1) != '/') {
            if (++depth > limit)
                return Verdict::TooDeep;
        }
        at = end + 1;
    }
    return Verdict::Within;
}
