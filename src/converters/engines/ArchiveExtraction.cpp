/*
 * Reads the archive a second time through libarchive and recreates its folders, regular files and
 * hard links under one folder, checking each name with ArchiveSafety again. Unpacker::run() drives
 * the loop. FolderWriter finds each entry's parent by opening one name at a time from the root
 * descriptor, and Descriptor closes each step's handle. m_written is shared by link() and
 * writeFile() and is compared with the budget after every block, so the limit holds for what is
 * written, not for what the listing declared.
 */
#include "converters/engines/ArchiveExtraction.h"

#include "core/ConversionFailure.h"
#include "core/Errors.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ArchiveExtraction {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(Descriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        // The moved-from object receives the old descriptor, and its destructor closes it.
        // parentOf() relies on this when it replaces current with each step's handle.
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Writes into one folder, by names relative to it.
class FolderWriter {
public:
    explicit FolderWriter(const QString &folder)
        : m_root(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
        if (m_root.get() < 0)
            throw PlatformError::posix(errno);
    }

    // The folder holding the last of `parts`, the folders on the way made
    // when `create` is set.
    Descriptor parentOf(const QList<QByteArray> &parts, bool create) const
    {
        // The walk starts from a duplicate, so replacing and closing its descriptor never loses
        // m_root. A failed mkdirat returns -1, and a failed openat makes current -1 and ends the
        // loop. Either way callers read errno.
        Descriptor current(::fcntl(m_root.get(), F_DUPFD_CLOEXEC, 0));
        for (qsizetype i = 0; i + 1 < parts.size() && current.get() >= 0; ++i) {
            // EEXIST is accepted so that folders made by earlier entries are reused. The openat
            // below fails when that name is a link or not a folder.
            if (create && ::mkdirat(current.get(), parts[i].constData(), 0777) != 0 && errno != EEXIST)
                return Descriptor(-1);
            current = Descriptor(
                ::openat(current.get(), parts[i].constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        return current;
    }

private:
    Descriptor m_root;
};

// The parts of a stored path that name something: no empty or "." parts.
QList<QByteArray> pathParts(const QByteArray &name)
{
    // For example, "a//./b/" gives ["a", "b"]. ".." parts are kept, which is why run() and link()
    // call leavesFolder() first.
    QList<QByteArray> parts = name.split('/');
    parts.removeIf([](const QByteArray &part) { return part.isEmpty() || part == "."; });
    return parts;
}

PlatformError writeFailure(const QByteArray &name, int code)
{
    return PlatformError(QStringLiteral("“%1” could not be unpacked: %2")
                             .arg(QString::fromUtf8(name), PlatformError::posix(code).message()),
                         code);
}

// Makes room for a new item named `leaf`: an earlier entry of the same name
// is replaced, as tar does; a folder stays.
void clearName(int parent, const char *leaf)
{
    struct stat st;
    // AT_SYMLINK_NOFOLLOW removes a link itself rather than looking at its target. A failure here
    // is ignored, and the O_EXCL create that follows reports it.
    if (::fstatat(parent, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
        ::unlinkat(parent, leaf, 0);
}

bool writeAll(int fd, const char *data, size_t size, off_t offset)
{
    // pwrite may write fewer bytes than asked. The loop advances data and offset together and
    // retries on EINTR.
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, data, size, offset);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += done;
        size -= size_t(done);
        offset += done;
    }
    return true;
}

class Unpacker {
public:
    Unpacker(const QString &archive, const QString &folder, const ArchiveSafety::Budget &budget,
             std::stop_token stopToken)
        : m_archive(archive), m_writer(folder), m_budget(budget), m_stop(std::move(stopToken))
    {
    }

    void run()
    {
        const ArchiveListing::Reader reader = ArchiveListing::openWithLibarchive(m_archive);
        archive_entry *entry = nullptr;
        while (true) {
            checkStop();
            const int status = archive_read_next_header(reader.get(), &entry);
            if (status == ARCHIVE_EOF)
                return;
            // ARCHIVE_WARN is tolerated. Only the lower statuses, failed and fatal, end the run.
            if (status < ARCHIVE_WARN)
                throw ArchiveListing::readFailure(m_archive, reader.get());
            const QByteArray name = ArchiveListing::entryName(reader.get(), entry);
            // The archive is read a second time: it must still be what the
            // listing accepted.
            if (ArchiveSafety::leavesFolder(name))
                throw ConversionFailure::unsafeArchive(m_archive, QString::fromUtf8(name));
            const QList<QByteArray> parts = pathParts(name);
            // A name made only of slashes and dots, such as "./", names the root itself and is
            // skipped.
            if (parts.isEmpty())
                continue;
            // The hard-link target is tested before the file type. Other types, symbolic links
            // among them, match no branch and are skipped.
            if (const QByteArray target = ArchiveListing::hardLinkTarget(reader.get(), entry); !target.isEmpty())
                link(name, parts, target);
            else if (archive_entry_filetype(entry) == AE_IFDIR)
                makeFolder(name, parts);
            else if (archive_entry_filetype(entry) == AE_IFREG)
                writeFile(reader.get(), entry, name, parts);
        }
    }

private:
    void checkStop() const
    {
        if (m_stop.stop_requested())
            throw CancellationError();
    }

    void makeFolder(const QByteArray &name, const QList<QByteArray> &parts)
    {
        const Descriptor parent = m_writer.parentOf(parts, true);
        if (parent.get() < 0 || (::mkdirat(parent.get(), parts.last().constData(), 0777) != 0 && errno != EEXIST))
            throw writeFailure(name, errno);
    }

    void link(const QByteArray &name, const QList<QByteArray> &parts, const QByteArray &target)
    {
        if (ArchiveSafety::leavesFolder(target))
            throw ConversionFailure::unsafeArchive(m_archive, QString::fromUtf8(target));
        const QList<QByteArray> targetParts = pathParts(target);
        // The target's folders are not created: the target must be an item that an earlier entry
        // already unpacked.
        const Descriptor targetParent = m_writer.parentOf(targetParts, false);
        if (targetParts.isEmpty() || targetParent.get() < 0)
            throw writeFailure(name, targetParts.isEmpty() ? ENOENT : errno);
        // A link costs no space here, but whoever reads the folder reads the
        // target once more: it counts as a copy.
        struct stat targetStat;
        if (::fstatat(targetParent.get(), targetParts.last().constData(), &targetStat, AT_SYMLINK_NOFOLLOW) != 0)
            throw writeFailure(name, errno);
        // Only regular targets add their size. For example, two links to a 10 MB file add 20 MB on
        // top of the file's own 10 MB.
        if (S_ISREG(targetStat.st_mode))
            m_written += quint64(targetStat.st_size);
        if (m_written > m_budget.limit)
            throw m_budget.overLimit(m_archive);
        const Descriptor parent = m_writer.parentOf(parts, true);
        if (parent.get() < 0)
            throw writeFailure(name, errno);
        clearName(parent.get(), parts.last().constData());
        if (::linkat(targetParent.get(), targetParts.last().constData(), parent.get(), parts.last().constData(), 0) != 0)
            throw writeFailure(name, errno);
    }

    void writeFile(struct archive *reader, archive_entry *entry, const QByteArray &name,
                   const QList<QByteArray> &parts)
    {
        // An entry without a usable size is not checked against a declared size, but its bytes
        // still count against the budget.
        const bool sized = archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0;
        const quint64 declared = sized ? quint64(archive_entry_size(entry)) : 0;
        const Descriptor parent = m_writer.parentOf(parts, true);
        if (parent.get() < 0)
            throw writeFailure(name, errno);
        clearName(parent.get(), parts.last().constData());
        // With O_EXCL the open succeeds only by creating a new file, never by opening an existing
        // file or link.
        const Descriptor file(::openat(parent.get(), parts.last().constData(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (file.get() < 0)
            throw writeFailure(name, errno);

        quint64 extent = 0;
        while (true) {
            checkStop();
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int status = archive_read_data_block(reader, &block, &size, &offset);
            if (status == ARCHIVE_EOF)
                break;
            if (status < ARCHIVE_WARN || offset < 0)
                throw ArchiveListing::readFailure(m_archive, reader);
            const quint64 end = quint64(offset) + size;
            if (sized && end > declared)
                throw ArchiveSafety::holdsMoreThanDeclared(m_archive, name, declared);
            // Only growth of the extent is counted, so rewritten bytes add nothing, while skipped
            // holes count. For example, extent 4096 followed by a 4096-byte block at offset 8192
            // adds 8192 and gives extent 12288.
            if (end > extent) {
                m_written += end - extent;
                extent = end;
            }
            if (m_written > m_budget.limit)
                throw m_budget.overLimit(m_archive);
            if (!writeAll(file.get(), static_cast<const char *>(block), size, off_t(offset)))
                throw writeFailure(name, errno);
        }
        // A sparse entry may end in a hole.
        if (sized && extent < declared && archive_entry_sparse_count(entry) > 0
            && ::ftruncate(file.get(), off_t(declared)) != 0)
            throw writeFailure(name, errno);
    }

    // These are references: the caller's archive name and budget must outlive the Unpacker, which
    // unpack() ensures by running it as a temporary.
    const QString &m_archive;
    FolderWriter m_writer;
    const ArchiveSafety::Budget &m_budget;
    std::stop_token m_stop;
    quint64 m_written = 0;
};

} // namespace

void unpack(const QString &archive, const QString &folder, const ArchiveSafety::Budget &budget,
            std::stop_token stopToken)
{
    Unpacker(archive, folder, budget, std::move(stopToken)).run();
}

} // namespace ArchiveExtraction
