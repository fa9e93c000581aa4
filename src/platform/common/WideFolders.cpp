#include "WideFolders.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

// What a folder is, whatever it is named by.
struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity &) const = default;
};
using Identities = std::vector<Identity>;

// Deeper than any real folder: a bound on the walk should the file system
// misbehave.
constexpr int deepestFolder = 4096;

std::optional<Identity> identityOf(int folder)
{
    struct stat st;
    if (::fstat(folder, &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

bool contains(const Identities &identities, const Identity &identity)
{
    return std::find(identities.cbegin(), identities.cend(), identity) != identities.cend();
}

// Appends the folder open at `folder` and every folder above it, walked by
// ".." from what was opened (so across mounts as the kernel sees them), up to
// the root.
void appendWithParents(int folder, Identities &identities)
{
    int current = ::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::optional<Identity> last;
    for (int depth = 0; current >= 0 && depth < deepestFolder; ++depth) {
        const std::optional<Identity> identity = identityOf(current);
        // The root is its own parent.
        if (!identity || identity == last)
            break;
        identities.push_back(*identity);
        last = identity;
        const int parent = ::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(current);
        current = parent;
    }
    if (current >= 0)
        ::close(current);
}

int openFolder(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The wide places of this moment: the home folder and the shared temporary
// places, each with the folders holding it, and the home folder's hidden
// folders. Asked anew each time: the environment names them.
class WidePlaces
{
public:
    WidePlaces()
    {
        m_home = openFolder(QDir::homePath());
        appendPlace(QDir::homePath(), m_home);
        QStringList temporary = {QStringLiteral("/tmp"), QStringLiteral("/var/tmp"), QStringLiteral("/dev/shm"),
                                 QDir::tempPath()};
        if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"); QDir::isAbsolutePath(runtime))
            temporary << runtime;
        for (const QString &place : temporary) {
            const int fd = openFolder(place);
            appendPlace(place, fd);
            if (fd >= 0)
                ::close(fd);
        }
    }
    ~WidePlaces()
    {
        if (m_home >= 0)
            ::close(m_home);
    }
    WidePlaces(const WidePlaces &) = delete;
    WidePlaces &operator=(const WidePlaces &) = delete;

    // The places and every folder holding one of them.
    const Identities &placesAndHolders() const { return m_holders; }

    // The folders directly in the home folder whose names begin with ".". A
    // hidden name that links to a folder (a cache moved to another disk)
    // stands for that folder, unless it holds the home folder or a shared
    // place: the holders rule already covers such a folder itself, and what
    // lies beside the home folder in it is not the home folder's.
    struct Hidden {
        Identities folders;
        // The folders holding where a hidden name links to: each would show
        // that folder with all it holds.
        Identities holders;
    };
    Hidden hiddenFolders() const
    {
        Hidden hidden;
        if (m_home < 0)
            return hidden;
        const int listed = ::openat(m_home, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listed < 0)
            return hidden;
        DIR *dir = ::fdopendir(listed);
        if (dir == nullptr) {
            ::close(listed);
            return hidden;
        }
        while (const dirent *entry = ::readdir(dir)) {
            const char *name = entry->d_name;
            if (name[0] != '.' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            struct stat st;
            if (::fstatat(listed, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                hidden.folders.push_back({st.st_dev, st.st_ino});
            } else if (S_ISLNK(st.st_mode) && ::fstatat(listed, name, &st, 0) == 0 && S_ISDIR(st.st_mode)) {
                const Identity target{st.st_dev, st.st_ino};
                if (contains(m_holders, target))
                    continue;
                hidden.folders.push_back(target);
                if (const int opened = ::openat(listed, name, O_PATH | O_DIRECTORY | O_CLOEXEC); opened >= 0) {
                    appendWithParents(opened, hidden.holders);
                    ::close(opened);
                }
            }
        }
        ::closedir(dir);
        return hidden;
    }

private:
    // A place that does not exist holds nothing, but the folders that would
    // hold it still hold what lies beside it: its nearest folder that exists
    // counts in its stead.
    void appendPlace(const QString &path, int opened)
    {
        if (opened >= 0) {
            appendWithParents(opened, m_holders);
            return;
        }
        QString above = QDir::cleanPath(QDir(path).absolutePath());
        while (!above.isEmpty() && above != QLatin1String("/")) {
            above = QDir::cleanPath(above + QStringLiteral("/.."));
            const int fd = openFolder(above);
            if (fd >= 0) {
                appendWithParents(fd, m_holders);
                ::close(fd);
                return;
            }
        }
    }

    int m_home = -1;
    Identities m_holders;
};

} // namespace

bool WideFolders::isTooWide(int folder)
{
    const std::optional<Identity> identity = identityOf(folder);
    if (!identity)
        return true;
    const WidePlaces places;
    if (contains(places.placesAndHolders(), *identity))
        return true;
    // Holding where a hidden name links to, or inside a hidden folder of the
    // home folder at any depth: its own chain of parents passes through one.
    const auto hidden = places.hiddenFolders();
    if (contains(hidden.holders, *identity))
        return true;
    Identities chain;
    appendWithParents(folder, chain);
    return std::any_of(chain.cbegin(), chain.cend(),
                       [&](const Identity &above) { return contains(hidden.folders, above); });
}

bool WideFolders::isTooWide(const QString &path)
{
    const int fd = openFolder(path);
    if (fd < 0)
        return true;
    const bool wide = isTooWide(fd);
    ::close(fd);
    return wide;
}

bool WideFolders::holdsSharedPlace(const QString &path)
{
    const int fd = openFolder(path);
    if (fd < 0)
        return true;
    const std::optional<Identity> identity = identityOf(fd);
    ::close(fd);
    return !identity || contains(WidePlaces().placesAndHolders(), *identity);
}

bool WideFolders::isBelow(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}
