// sips's own definition of the PDF and camera RAW readers: it loads the
// readers module at the first such file and calls into it. A module that
// cannot be loaded fails that file with a message, as any unreadable input.
#include "ReadersModule.h"

#include "platform/images/PdfRawReaders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace {

struct LoadedReaders {
    const SipsReadersTable *table = nullptr;
    QString error;
};

// Installed and in the build tree alike, sips is in libexec/velmora and the
// module in lib/velmora.
QString modulePath()
{
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QDir::cleanPath(QFileInfo(executable).absolutePath() +
                           QStringLiteral("/../../lib/velmora/velmora-sips-readers.so"));
}

LoadedReaders load()
{
    const QByteArray path = QFile::encodeName(modulePath());
    void *module = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return {nullptr, QStringLiteral("Velmora's PDF and camera RAW readers could not be loaded (") +
                             QString::fromLocal8Bit(dlerror()) + QStringLiteral("). Reinstall Velmora.")};
    using Entry = const SipsReadersTable *(*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(module, sipsReadersEntry));
    const SipsReadersTable *table = entry ? entry() : nullptr;
    if (!table)
        return {nullptr, QStringLiteral("Velmora's PDF and camera RAW readers are damaged: ") +
                             QString::fromLocal8Bit(path) + QStringLiteral(" has no entry. Reinstall Velmora.")};
    return {table, {}};
}

// Loaded once, at the first PDF or RAW input.
const LoadedReaders &readers()
{
    static const LoadedReaders loaded = load();
    return loaded;
}

QImage unavailable(QString *error)
{
    if (error)
        *error = readers().error;
    return {};
}

} // namespace

namespace PdfRawReaders {

QImage readPdfFirstPage(const QString &path, qint64 maxPixels, QString *error, QString *note)
{
    const SipsReadersTable *table = readers().table;
    return table ? table->readPdfFirstPage(path, maxPixels, error, note) : unavailable(error);
}

QImage readCameraRaw(const QString &path, qint64 maxPixels, QString *error)
{
    const SipsReadersTable *table = readers().table;
    return table ? table->readCameraRaw(path, maxPixels, error) : unavailable(error);
}

} // namespace PdfRawReaders
