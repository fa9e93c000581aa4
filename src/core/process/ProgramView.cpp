#include "core/process/ProgramView.h"

#include "core/process/SandboxLayout.h"
#include "core/process/WrapperScript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace ProgramView {

namespace {

// A wrapper that runs a wrapper: a few levels are plenty.
constexpr int kDepthLimit = 8;

const QStringList &homebrewPrefixes()
{
    static const QStringList prefixes = {"/home/linuxbrew/.linuxbrew", "/opt/homebrew"};
    return prefixes;
}

// Whether `path` is `folder` or lies inside it, by name.
bool isBelow(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

bool isSystemPath(const QString &path)
{
    for (const QString &folder : SandboxLayout::systemFolders())
        if (isBelow(path, folder))
            return true;
    return false;
}

// Whether the folder holding `path` is the home folder or one holding it
// (told by device and inode, whatever the path it is named by): the files
// there are the user's settings and keys (~/.netrc), never an engine's.
bool liesInHomeOrAbove(const QString &path)
{
    struct stat folder;
    if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder) != 0)
        return true;
    QString above = QFileInfo(QDir::homePath()).canonicalFilePath();
    while (!above.isEmpty()) {
        struct stat place;
        if (::stat(QFile::encodeName(above).constData(), &place) == 0 && place.st_dev == folder.st_dev
            && place.st_ino == folder.st_ino)
            return true;
        if (above == QLatin1String("/"))
            break;
        above = QFileInfo(above).absolutePath();
    }
    return false;
}

// The files bound so far: each under its real path and the paths it is
// started by, each script read once, so that scripts naming each other end.
struct Shown {
    QStringList bound;
    QStringList read;
    QStringList arguments;

    void bind(const QString &real, const QString &seen)
    {
        if (!bound.contains(seen)) {
            bound << seen;
            arguments << "--ro-bind" << real << seen;
        }
    }
};

// `depth` counts the scripts that led to `path`.
void show(const QString &path, WrapperScript::Run::Kind kind, Shown &shown, int depth)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty() || isSystemPath(real))
        return;
    // A file a script reads in from the home folder itself is the user's,
    // not the engine's, however the script spells its way there.
    if (kind != WrapperScript::Run::Kind::Program && liesInHomeOrAbove(real))
        return;
    for (const QString &prefix : homebrewPrefixes())
        if (isBelow(real, prefix)) {
            shown.bind(prefix, prefix);
            return;
        }
    shown.bind(real, real);
    const QString seen = QFileInfo(path).absoluteFilePath();
    if (!isSystemPath(seen))
        shown.bind(real, seen);
    if (kind == WrapperScript::Run::Kind::File || depth >= kDepthLimit || shown.read.contains(real))
        return;
    shown.read << real;
    for (const WrapperScript::Run &run : WrapperScript::runs(seen, kind == WrapperScript::Run::Kind::ShellScript))
        show(run.path, run.kind, shown, depth + 1);
}

} // namespace

QStringList arguments(const QString &executable)
{
    Shown shown;
    show(executable, WrapperScript::Run::Kind::Program, shown, 0);
    return shown.arguments;
}

} // namespace ProgramView
