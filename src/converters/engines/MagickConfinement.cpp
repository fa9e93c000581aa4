#include "converters/engines/MagickConfinement.h"

#include "core/ConversionEngine.h"
#include "core/Errors.h"

#include <QDir>
#include <QHash>
#include <QSaveFile>

namespace {

// Coders that run scripts, read the files or addresses they name, or show
// windows.
constexpr const char *kDeniedCoders =
    "MSL,MVG,URL,EPHEMERAL,TEXT,HTTP,HTTPS,FTP,VID,SHOW,WIN,X,MPR,MPRI,LABEL,CAPTION,PANGO,INLINE";
// Readers of SVG, denied unless the source is an SVG.
constexpr const char *kSvgCoders = "SVG,SVGZ,MSVG,RSVG";

// Format names ImageMagick surely knows, by extension.
const QHash<QString, QString> &pinnedFormats()
{
    static const QHash<QString, QString> formats = {
        {"png", "PNG"},  {"jpg", "JPEG"}, {"jpeg", "JPEG"}, {"gif", "GIF"}, {"webp", "WEBP"},
        {"tif", "TIFF"}, {"tiff", "TIFF"}, {"bmp", "BMP"},  {"ico", "ICO"}, {"psd", "PSD"},
        {"pcx", "PCX"},  {"tga", "TGA"},  {"svg", "SVG"},
    };
    return formats;
}

} // namespace

MagickConfinement::MagickConfinement(const QString &sourceExtension)
    : m_folder(m_temporaries.newFolder())
{
    QDir(m_folder).mkdir(QStringLiteral("cache"));
    QSaveFile file(QDir(m_folder).filePath(QStringLiteral("policy.xml")));
    const QByteArray content = policy(sourceExtension);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw PlatformError(QStringLiteral("ImageMagick could not be prepared: ") + file.errorString(), EIO);
}

// The folder goes with m_temporaries.
MagickConfinement::~MagickConfinement() = default;

QStringList MagickConfinement::limitArguments()
{
    // Pictures of ordinary size stay in memory; larger ones spill to disk
    // within the disk limit. Four threads keep the per-thread arenas inside
    // the address-space bound on machines with many cores.
    return {"-limit", "memory", "256MiB", "-limit", "map", "256MiB", "-limit", "disk", "1GiB",
            "-limit", "area",   "128MP",  "-limit", "width", "16KP",  "-limit", "height", "16KP",
            "-limit", "list-length", "10000", "-limit", "thread", "4"};
}

QStringList MagickConfinement::echoArguments()
{
    return {"-debug", "Exception", "-log", "%c: %e [%f]"};
}

QList<QPair<QString, QString>> MagickConfinement::variables() const
{
    return {{QStringLiteral("MAGICK_CONFIGURE_PATH"), m_folder}, {QStringLiteral("MAGICK_TEMPORARY_PATH"), cacheFolder()}};
}

QString MagickConfinement::cacheFolder() const
{
    return QDir(m_folder).filePath(QStringLiteral("cache"));
}

QString MagickConfinement::pinned(const QString &path, const QString &extension)
{
    const auto format = pinnedFormats().constFind(extension.toLower());
    return format == pinnedFormats().cend() ? path : *format + QLatin1Char(':') + path;
}

QByteArray MagickConfinement::policy(const QString &sourceExtension)
{
    QByteArray coders = kDeniedCoders;
    const QString extension = sourceExtension.toLower();
    if (extension != QLatin1String("svg") && extension != QLatin1String("svgz"))
        coders += QByteArray(",") + kSvgCoders;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<policymap>\n"
           "  <policy domain=\"delegate\" rights=\"none\" pattern=\"*\"/>\n"
           "  <policy domain=\"path\" rights=\"none\" pattern=\"@*\"/>\n"
           "  <policy domain=\"path\" rights=\"none\" pattern=\"|*\"/>\n"
           "  <policy domain=\"coder\" rights=\"none\" pattern=\"{"
        + coders + "}\"/>\n</policymap>\n";
}
