#include "core/FolderTree.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FolderTree {

namespace {

// What a walk does with each entry. Every callback receives the descriptor of
// the folder that holds the entry and the entry's name in it.
struct Visitor {
    // Anything that is not a folder.
    std::function<void(int folder, const char *name, const struct stat &)> item;
    // A folder, before it is entered; false leaves it out.
    std::function<bool(int folder, const char *name, const struct stat &)> enter;
    // A folder, after everything in it has been walked.
    std::function<void(int folder, const char *name)> leave;
};

// The names in the folder open at `fd`, without "." and "..".
std::vector<QByteArray> entryNames(int fd)
{
    std::vector<QByteArray> names;
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return names;
    DIR *dir = ::fdopendir(own);
    if (dir == nullptr) {
        ::close(own);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

int openFolderAt(int parent, const char *name)
{
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Walks everything below the folder open at `root` depth first, within its
// file system. Going back up reopens ".." and checks that it is the folder
// that was left, so nothing but the current folder is held open however deep
// the tree goes.
void walk(int root, const Visitor &visitor)
{
    struct Level {
        std::vector<QByteArray> names;
        size_t next = 0;
        QByteArray name; // of this folder in its parent
        dev_t device = 0;
        ino_t inode = 0;
    };
    struct stat rootStat;
    int current = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
    if (current < 0 || ::fstat(current, &rootStat) != 0) {
        if (current >= 0)
            ::close(current);
        return;
    }
    std::vector<Level> levels;
    levels.push_back({entryNames(current), 0, {}, rootStat.st_dev, rootStat.st_ino});

    while (true) {
        Level &level = levels.back();
        if (level.next == level.names.size()) {
            if (levels.size() == 1)
                break;
            const QByteArray name = level.name;
            levels.pop_back();
            const int parent = ::openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat parentStat;
            if (parent < 0 || ::fstat(parent, &parentStat) != 0 || parentStat.st_dev != levels.back().device
                || parentStat.st_ino != levels.back().inode) {
                // The tree was moved while it was walked: stop rather than
                // continue somewhere else.
                if (parent >= 0)
                    ::close(parent);
                break;
            }
            ::close(current);
            current = parent;
            if (visitor.leave)
                visitor.leave(current, name.constData());
            continue;
        }
        const QByteArray name = level.names[level.next++];
        struct stat st;
        if (::fstatat(current, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(st.st_mode)) {
            if (visitor.item)
                visitor.item(current, name.constData(), st);
            continue;
        }
        // Another file system mounted inside is not ours to walk.
        if (st.st_dev != rootStat.st_dev)
            continue;
        if (visitor.enter && !visitor.enter(current, name.constData(), st))
            continue;
        const int child = openFolderAt(current, name.constData());
        struct stat childStat;
        if (child < 0)
            continue;
        if (::fstat(child, &childStat) != 0) {
            ::close(child);
            continue;
        }
        std::vector<QByteArray> names = entryNames(child);
        ::close(current);
        current = child;
        levels.push_back({std::move(names), 0, name, childStat.st_dev, childStat.st_ino});
    }
    ::close(current);
}

// Gives the owner read, write and search permission on a folder an archive
// stored read-only, so that its entries can be listed and removed.
void makeAccessible(int folder, const char *name, const struct stat &st)
{
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmodat(folder, name, (st.st_mode & 07777) | S_IRWXU, 0);
}

bool later(const timespec &a, const timespec &b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

} // namespace

bool remove(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.constData()) == 0 || errno == ENOENT;

    makeAccessible(AT_FDCWD, path.constData(), st);
    const int root = openFolderAt(AT_FDCWD, path.constData());
    if (root >= 0) {
        Visitor visitor;
        visitor.item = [](int folder, const char *name, const struct stat &) { ::unlinkat(folder, name, 0); };
        visitor.enter = [](int folder, const char *name, const struct stat &entry) {
            makeAccessible(folder, name, entry);
            return true;
        };
        visitor.leave = [](int folder, const char *name) { ::unlinkat(folder, name, AT_REMOVEDIR); };
        walk(root, visitor);
        ::close(root);
    }
    return ::rmdir(path.constData()) == 0 || errno == ENOENT;
}

void keepOnlyFilesAndFolders(const QByteArray &folder)
{
    struct stat st;
    if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    makeAccessible(AT_FDCWD, folder.constData(), st);
    const int root = openFolderAt(AT_FDCWD, folder.constData());
    if (root < 0)
        return;
    Visitor visitor;
    visitor.item = [](int parent, const char *name, const struct stat &entry) {
        if (!S_ISREG(entry.st_mode))
            ::unlinkat(parent, name, 0);
    };
    visitor.enter = [](int parent, const char *name, const struct stat &entry) {
        makeAccessible(parent, name, entry);
        return true;
    };
    walk(root, visitor);
    ::close(root);
}

quint64 fileBytes(const QByteArray &folder)
{
    const int root = openFolderAt(AT_FDCWD, folder.constData());
    if (root < 0)
        return 0;
    quint64 total = 0;
    Visitor visitor;
    visitor.item = [&total](int, const char *, const struct stat &entry) {
        if (S_ISREG(entry.st_mode))
            total += quint64(entry.st_size);
    };
    walk(root, visitor);
    ::close(root);
    return total;
}

std::optional<timespec> latestModification(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return std::nullopt;
    timespec latest = st.st_mtim;
    if (!S_ISDIR(st.st_mode))
        return latest;
    const int root = openFolderAt(AT_FDCWD, path.constData());
    if (root < 0)
        return latest;
    auto note = [&latest](const struct stat &entry) {
        if (later(entry.st_mtim, latest))
            latest = entry.st_mtim;
    };
    Visitor visitor;
    visitor.item = [&](int, const char *, const struct stat &entry) { note(entry); };
    visitor.enter = [&](int, const char *, const struct stat &entry) {
        note(entry);
        return true;
    };
    walk(root, visitor);
    ::close(root);
    return latest;
}

} // namespace FolderTree
