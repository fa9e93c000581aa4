/*
 * Builds a zip in memory from the entries added so far, anew on each finish call, into a growable
 * buffer source that zip_close writes. Entry buffers go to libzip without ownership, so they must
 * stay in m_entries until then; any failure yields an empty array.
 */
#include "ZipWriter.h"

#include <zip.h>

#include <cstdio>

void ZipWriter::add(const QString &name, const QByteArray &data, bool stored)
{
    m_entries.push_back({name, data, stored});
}

QByteArray ZipWriter::finish() const
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *src = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!src)
        return {};
    // An extra reference keeps the buffer alive after zip_close, which would otherwise free it
    // with the archive.
    zip_source_keep(src);
    zip_t *za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    if (!za) {
        zip_source_free(src);
        zip_error_fini(&err);
        return {};
    }
    bool ok = true;
    for (const Entry &e : m_entries) {
        zip_source_t *entry = zip_source_buffer(za, e.data.constData(), zip_uint64_t(e.data.size()), 0);
        // With ZIP_FL_OVERWRITE, a later entry of the same name replaces an earlier one.
        const zip_int64_t index = entry ? zip_file_add(za, e.name.toUtf8().constData(), entry, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            if (entry)
                zip_source_free(entry);
            ok = false;
            break;
        }
        if (e.stored)
            zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    if (!ok || zip_close(za) != 0) {
        zip_discard(za);
        zip_source_free(src);
        zip_error_fini(&err);
        return {};
    }
    QByteArray out;
    // Reopening the source reads back what zip_close wrote; a non-positive size or a short read
    // yields an empty result.
    if (zip_source_open(src) == 0) {
        zip_source_seek(src, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(src);
        zip_source_seek(src, 0, SEEK_SET);
        if (size > 0) {
            out.resize(qsizetype(size));
            if (zip_source_read(src, out.data(), zip_uint64_t(size)) != size)
                out.clear();
        }
        zip_source_close(src);
    }
    zip_source_free(src);
    zip_error_fini(&err);
    return out;
}
