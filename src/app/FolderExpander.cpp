#include "app/FolderExpander.h"

#include "core/SlicedLoop.h"
#include "core/UndecodableNames.h"

#include <QFile>
#include <QDir>
#include <QSet>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct Entry {
    std::string name;
    bool isDirectory = false;
    bool isRegular = false;
};

// The visible entries of one folder, sorted by name; links are neither
// files nor folders here.
std::vector<Entry> listFolder(const QByteArray &folder)
{
    std::vector<Entry> entries;
    DIR *dir = ::opendir(folder.constData());
    if (dir == nullptr)
        return entries;
    const int dirFd = ::dirfd(dir);
    while (const dirent *item = ::readdir(dir)) {
        if (item->d_name[0] == '.')
            continue; // hidden, "." and ".."
        Entry entry{item->d_name};
        unsigned char type = item->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info;
            if (::fstatat(dirFd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
        }
        entry.isDirectory = type == DT_DIR;
        entry.isRegular = type == DT_REG;
        if (entry.isDirectory || entry.isRegular)
            entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    return entries;
}

enum class Kind : unsigned char { skipped, file, folder };

// What each URL names: one stat a local file, links followed; what is
// missing or not local is skipped. A name that was not valid UTF-8 names
// nothing once decoded: it is kept as a file, so that the run says why it
// cannot be converted instead of the file vanishing from a drop.
Kind kindOf(const QUrl &url)
{
    if (!url.isLocalFile())
        return Kind::skipped;
    struct stat info;
    if (::stat(QFile::encodeName(url.toLocalFile()).constData(), &info) != 0)
        return UndecodableNames::refusal(url.toLocalFile()) ? Kind::file : Kind::skipped;
    return S_ISDIR(info.st_mode) ? Kind::folder : Kind::file;
}

// The kinds of all URLs. A launch or drop of thousands of files spends most
// of its time here, a system call a file, so large batches are split over a
// few threads: the file system answers them side by side.
std::vector<Kind> kindsOf(const QList<QUrl> &urls)
{
    std::vector<Kind> kinds(static_cast<size_t>(urls.size()));
    SlicedLoop::run(urls.size(), 1024, [&](qsizetype begin, qsizetype end) {
        for (qsizetype at = begin; at < end; ++at)
            kinds[size_t(at)] = kindOf(urls.at(at));
    });
    return kinds;
}

} // namespace

bool FolderExpander::isPackageName(const QString &name)
{
    static const QSet<QString> extensions = {
        QStringLiteral("app"),       QStringLiteral("appex"),     QStringLiteral("bundle"),
        QStringLiteral("framework"), QStringLiteral("plugin"),    QStringLiteral("kext"),
        QStringLiteral("rtfd"),      QStringLiteral("pages"),     QStringLiteral("numbers"),
        QStringLiteral("key"),       QStringLiteral("photoslibrary"), QStringLiteral("xcodeproj"),
        QStringLiteral("xcworkspace"), QStringLiteral("playground"), QStringLiteral("band"),
        QStringLiteral("logicx"),    QStringLiteral("fcpbundle"), QStringLiteral("musiclibrary"),
    };
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && extensions.contains(name.mid(dot + 1).toLower());
}

FolderExpander::Result FolderExpander::expand(const QList<QUrl> &urls) const
{
    Result expansion;
    QList<QUrl> &result = expansion.files;
    // While every URL so far is a file kept as given, the result is the
    // caller's list itself, shared rather than copied (the usual case: a
    // launch or a drop of thousands of files).
    bool asGiven = true;
    const auto leaveGiven = [&](qsizetype kept) {
        if (!asGiven)
            return;
        asGiven = false;
        result.reserve(urls.size());
        result.append(urls.first(kept));
    };
    const std::vector<Kind> kinds = kindsOf(urls);
    for (qsizetype at = 0; at < urls.size(); ++at) {
        const QUrl &url = urls.at(at);
        switch (kinds[size_t(at)]) {
        case Kind::skipped:
            leaveGiven(at);
            break;
        case Kind::file:
            if (!asGiven)
                result.append(url);
            break;
        case Kind::folder: {
            leaveGiven(at);
            // A folder given directly is entered even when it is a package.
            const qsizetype before = result.size();
            if (enumerate(QFile::encodeName(QDir::cleanPath(url.toLocalFile())), result))
                expansion.cuts.append({url, result.size() - before});
            break;
        }
        }
    }
    if (asGiven)
        result = urls;
    return expansion;
}

bool FolderExpander::enumerate(const QByteArray &root, QList<QUrl> &result) const
{
    // Depth first, each folder's entries in name order, like a directory
    // enumerator; an explicit stack keeps deep trees off the call stack.
    struct Pending {
        QByteArray folder;
        std::vector<Entry> entries;
        size_t next = 0;
    };
    std::vector<Pending> stack;
    stack.push_back({root, listFolder(root)});
    while (!stack.empty()) {
        Pending &top = stack.back();
        if (top.next >= top.entries.size()) {
            stack.pop_back();
            continue;
        }
        const Entry &entry = top.entries[top.next++];
        QByteArray child = top.folder;
        if (!child.endsWith('/'))
            child += '/';
        child += entry.name.c_str();
        if (entry.isRegular) {
            // Past the limit the walk only looks for one file it leaves out.
            if (result.size() >= m_limit)
                return true;
            result.append(QUrl::fromLocalFile(QFile::decodeName(child)));
        } else if (entry.isDirectory && !isPackageName(QFile::decodeName(QByteArray(entry.name.c_str())))) {
            std::vector<Entry> entries = listFolder(child);
            stack.push_back({std::move(child), std::move(entries)});
        }
    }
    return false;
}
