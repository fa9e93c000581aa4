#include "core/StagingJournal.h"

#include "core/FolderTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString recordSuffix = QStringLiteral(".staging");
// A record being written: it names nothing yet.
const QString unfinishedSuffix = QStringLiteral(".new");
// A record holds one path; anything longer is not ours.
constexpr qint64 recordLimit = 64 * 1024;

bool isStagingName(const QString &name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\.Velmora-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.[^/]+$"));
    return pattern.match(name).hasMatch();
}

// True when `fd` is the lock of no running process: it can be locked, and its
// file has not been removed by an owner that finished meanwhile.
bool isAbandoned(int fd)
{
    struct stat st;
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

QByteArray readRecord(int fd)
{
    QByteArray content(recordLimit, '\0');
    qint64 filled = 0;
    while (filled < recordLimit) {
        const ssize_t read = ::read(fd, content.data() + filled, size_t(recordLimit - filled));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        filled += read;
    }
    content.truncate(filled);
    return content;
}

// Removes the staged output a record names, when it is still what a
// conversion of this user made there.
void removeStaged(const QByteArray &path)
{
    const QString staged = QFile::decodeName(path);
    if (!QDir::isAbsolutePath(staged) || !isStagingName(QFileInfo(staged).fileName()))
        return;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || st.st_uid != ::geteuid()
        || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return;
    FolderTree::remove(path);
}

} // namespace

QString StagingJournal::folder()
{
    QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (caches.isEmpty())
        caches = QDir::tempPath();
    return QDir(caches).filePath(QStringLiteral("Velmora/Staging"));
}

StagingJournal::StagingJournal(const QString &staged)
{
    const QString records = folder();
    if (!QDir().mkpath(records))
        return;
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray unfinished = QFile::encodeName(QDir(records).filePath(name + unfinishedSuffix));
    const QByteArray record = QFile::encodeName(QDir(records).filePath(name + recordSuffix));
    m_fd = ::open(unfinished.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return;
    // Locked before it gets the name that others read, so that no one takes
    // a record in the making for one left behind.
    const QByteArray path = QFile::encodeName(staged);
    if (::flock(m_fd, LOCK_EX) != 0 || ::write(m_fd, path.constData(), size_t(path.size())) != path.size()
        || ::rename(unfinished.constData(), record.constData()) != 0) {
        ::unlink(unfinished.constData());
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_record = QFile::decodeName(record);
}

StagingJournal::~StagingJournal()
{
    if (m_fd < 0)
        return;
    ::unlink(QFile::encodeName(m_record).constData());
    ::close(m_fd);
}

void StagingJournal::removeLeftovers()
{
    const QDir records(folder());
    const QStringList names = records.entryList({QLatin1Char('*') + recordSuffix, QLatin1Char('*') + unfinishedSuffix},
                                                QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QByteArray record = QFile::encodeName(records.filePath(name));
        const int fd = ::open(record.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (isAbandoned(fd)) {
            if (name.endsWith(recordSuffix))
                removeStaged(readRecord(fd));
            ::unlink(record.constData());
        }
        ::close(fd);
    }
}
