/*
 * Reads a zip container held in memory through libzip, with cheap probes and sizing checks around
 * it. open wraps the kept bytes in a non-owning buffer source, so m_data must outlive m_zip, which
 * the destructor discards. declaredSize trusts the central directory, inflatedSize measures the
 * real output, and read enforces a per-entry limit plus a running total across all its calls on
 * one archive. looksLikeZip needs no open archive.
 */
#include "ZipArchive.h"

#include <QtEndian>

#include <zip.h>

#include <algorithm>
#include <array>

namespace {
// Cap on the bytes that all successful read calls of one archive may return together: 1 GiB,
// counted in m_totalRead.
constexpr qint64 TotalLimit = 1024LL * 1024 * 1024;

// An end record: its signature, fixed fields and a comment of at most 64 KiB.
constexpr qsizetype EndRecordSize = 22;
constexpr qsizetype LongestComment = 0xFFFF;

// Only the first four bytes are looked at; data shorter than that never counts as starting like a
// zip.
bool startsAsZip(const QByteArray &data)
{
    if (data.size() < 4 || data[0] != 'P' || data[1] != 'K')
        return false;
    // Local header, central header, end record (an empty zip), zip64 end
    // record and locator, split-archive marker.
    static constexpr std::array<std::array<char, 2>, 6> kinds = {{{1, 2}, {3, 4}, {5, 6}, {6, 6}, {6, 7}, {7, 8}}};
    for (const auto &kind : kinds)
        if (data[2] == kind[0] && data[3] == kind[1])
            return true;
    return false;
}

// An end record near the end of `data` whose central directory, by its
// stated size and offset, lies before it.
bool holdsEndRecord(const QByteArray &data)
{
    // The search window starts far enough back to hold a full end record after the longest
    // comment: for 100000 bytes it starts at 100000 - 22 - 65535 = 34443, and at 0 for anything
    // shorter.
    const qsizetype from = std::max<qsizetype>(0, data.size() - EndRecordSize - LongestComment);
    const QByteArrayView tail = QByteArrayView(data).sliced(from);
    // Signatures are tried from the last one backwards, since a comment may itself contain the
    // signature bytes; after a match at 0 the loop ends.
    for (qsizetype at = tail.lastIndexOf(QByteArrayView("PK\x05\x06")); at >= 0;
         at = at > 0 ? tail.lastIndexOf(QByteArrayView("PK\x05\x06"), at - 1) : -1) {
        // A match too close to the end to hold the fixed fields is skipped.
        if (at + EndRecordSize > tail.size())
            continue;
        const quint64 directorySize = qFromLittleEndian<quint32>(tail.data() + at + 12);
        const quint64 directoryOffset = qFromLittleEndian<quint32>(tail.data() + at + 16);
        // The directory must end at or before the record's own absolute offset, from + at; summing
        // in 64 bits keeps two large 32-bit fields from wrapping.
        if (directorySize + directoryOffset <= quint64(from + at))
            return true;
    }
    return false;
}

} // namespace

ZipArchive::~ZipArchive()
{
    if (m_zip)
        zip_discard(m_zip);
}

bool ZipArchive::open(const QByteArray &data, QString *error)
{
    m_data = data;
    zip_error_t zerr;
    zip_error_init(&zerr);
    // The zero before the error argument leaves the bytes owned by m_data; libzip only reads them.
    zip_source_t *src = zip_source_buffer_create(m_data.constData(), zip_uint64_t(m_data.size()), 0, &zerr);
    if (!src) {
        zip_error_fini(&zerr);
        if (error)
            *error = QStringLiteral("cannot read the zip container");
        return false;
    }
    m_zip = zip_open_from_source(src, ZIP_RDONLY, &zerr);
    if (!m_zip) {
        // When opening fails the source still belongs to the caller, so it is freed here; on
        // success the archive owns it.
        zip_source_free(src);
        if (error)
            *error = QStringLiteral("the file is not a valid zip container");
        zip_error_fini(&zerr);
        return false;
    }
    zip_error_fini(&zerr);
    return true;
}

bool ZipArchive::contains(const QString &name) const
{
    // False when no archive is open.
    return m_zip && zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0;
}

QStringList ZipArchive::names() const
{
    QStringList list;
    const zip_int64_t count = m_zip ? zip_get_num_entries(m_zip, 0) : 0;
    for (zip_int64_t i = 0; i < count; ++i)
        if (const char *name = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
            list.append(QString::fromUtf8(name));
    return list;
}

quint64 ZipArchive::declaredSize() const
{
    quint64 total = 0;
    const zip_int64_t count = m_zip ? zip_get_num_entries(m_zip, 0) : 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // Entries whose stat fails or lacks a size add nothing; the sum saturates at UINT64_MAX
        // instead of wrapping.
        if (zip_stat_index(m_zip, zip_uint64_t(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
            total = stat.size > UINT64_MAX - total ? UINT64_MAX : total + stat.size;
    }
    return total;
}

std::optional<quint64> ZipArchive::inflatedSize(quint64 limit) const
{
    if (!m_zip)
        return std::nullopt;
    // A 64 KiB scratch buffer reused for every entry; only the count of bytes matters.
    QByteArray buffer(qsizetype(64) << 10, Qt::Uninitialized);
    quint64 total = 0;
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(i), 0);
        if (!file)
            return std::nullopt;
        zip_int64_t n = 0;
        while ((n = zip_fread(file, buffer.data(), zip_uint64_t(buffer.size()))) > 0) {
            total += quint64(n);
            if (total > limit) {
                zip_fclose(file);
                return limit + 1;
            }
        }
        zip_fclose(file);
        // A read error: content cut short, not inflating, or not what its
        // checksum says.
        if (n < 0)
            return std::nullopt;
    }
    return total;
}

bool ZipArchive::looksLikeZip(const QByteArray &data)
{
    return startsAsZip(data) || holdsEndRecord(data);
}

std::optional<QByteArray> ZipArchive::read(const QString &name, qint64 limit) const
{
    if (!m_zip)
        return std::nullopt;
    const QByteArray utf8 = name.toUtf8();
    const zip_int64_t index = zip_name_locate(m_zip, utf8.constData(), 0);
    if (index < 0)
        return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    // Both limits are checked against the declared size before allocating; a read that would push
    // the running total past TotalLimit is refused even when the entry alone fits.
    if (st.size > zip_uint64_t(limit) || qint64(st.size) + m_totalRead > TotalLimit)
        return std::nullopt;
    zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file)
        return std::nullopt;
    QByteArray out(qsizetype(st.size), Qt::Uninitialized);
    qint64 got = 0;
    while (got < qint64(st.size)) {
        const zip_int64_t n = zip_fread(file, out.data() + got, st.size - zip_uint64_t(got));
        // Zero or an error ends the loop; the length check below then rejects the short result.
        if (n <= 0)
            break;
        got += n;
    }
    char extra;
    // One extra byte is probed so that content longer than its declared size also fails.
    const bool overrun = zip_fread(file, &extra, 1) > 0;
    zip_fclose(file);
    if (got != qint64(st.size) || overrun)
        return std::nullopt;
    // Only successful reads count toward TotalLimit.
    m_totalRead += got;
    return out;
}
