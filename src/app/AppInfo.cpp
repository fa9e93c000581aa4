/*
 * Reports this build's identity (version, build number, maker host, support address) from compile
 * definitions, each with a fixed fallback. It also describes the running system through QSysInfo
 * and the DMI product name, builds the maker's fixed URLs, and compares dotted version strings.
 * One pair of helpers splits version strings into numeric pieces for both osVersion and
 * isVersionNewerThan. The three URLs are built on their first call and kept in function-local
 * statics.
 */
#include "app/AppInfo.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>

namespace AppInfo {

namespace {

// A compile definition that expands to an empty string is treated like an unset one, so a blank
// build setting still yields the fallback.
QString nonEmptyOr(const char *value, const char *fallback)
{
    const QString text = QString::fromUtf8(value);
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

// One piece of a version: a whole number with an optional sign; anything
// else (also a number too large to hold) counts as 0.
qint64 versionPiece(const QString &piece)
{
    // Anchored at both ends, so a piece such as "3b" or " 2" reads as 0 rather than as its leading
    // digits.
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    if (!wholeNumber.match(piece).hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok);
    return ok ? value : 0;
}

QList<qint64> versionPieces(const QString &version)
{
    QList<qint64> pieces;
    // Empty pieces are dropped, so "1..2" gives [1, 2] and "" gives an empty list. A non-numeric
    // piece still holds its place as 0, so "2.beta.1" gives [2, 0, 1].
    for (const QString &piece : version.split(QLatin1Char('.'), Qt::SkipEmptyParts))
        pieces.append(versionPiece(piece));
    return pieces;
}

QUrl makerURL(const QString &path)
{
    // The path is appended as given and must begin with "/". The host is read from makerHost at
    // each call.
    return QUrl(QStringLiteral("https://") + makerHost() + path);
}

} // namespace

QString version()
{
#ifdef VELMORA_VERSION
    return nonEmptyOr(VELMORA_VERSION, "dev");
#else
    return QStringLiteral("dev");
#endif
}

QString build()
{
#ifdef VELMORA_BUILD_NUMBER
    return nonEmptyOr(VELMORA_BUILD_NUMBER, "0");
#else
    return QStringLiteral("0");
#endif
}

QString osVersion()
{
    // The kernel version is used only when the product version splits into no pieces at all. Only
    // its part before the first "-" counts, so "6.5.0-28-generic" gives [6, 5, 0].
    QList<qint64> numbers = versionPieces(QSysInfo::productVersion());
    if (numbers.isEmpty())
        numbers = versionPieces(QSysInfo::kernelVersion().section(QLatin1Char('-'), 0, 0));
    while (numbers.size() < 3)
        numbers.append(0);
    return QStringLiteral("%1.%2.%3").arg(numbers[0]).arg(numbers[1]).arg(numbers[2]);
}

QString hardwareModel()
{
    QFile file(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (file.open(QIODevice::ReadOnly)) {
        // Reads at most 256 bytes and cuts at the first NUL, so the name stays bounded. A file
        // that opens but is empty or blank falls through to the fallback.
        QByteArray bytes = file.read(256);
        const qsizetype zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        const QString model = QString::fromUtf8(bytes).trimmed();
        if (!model.isEmpty())
            return model;
    }
    return QStringLiteral("Mac");
}

QString processorName()
{
    const QString architecture = QSysInfo::currentCpuArchitecture();
    // The 32- and 64-bit x86 names share one label. Every other architecture name is returned
    // exactly as QSysInfo gives it.
    if (architecture == QLatin1String("x86_64") || architecture == QLatin1String("i386"))
        return QStringLiteral("Intel");
    return architecture;
}

QString makerHost()
{
#ifdef VELMORA_WEB_HOST
    return nonEmptyOr(VELMORA_WEB_HOST, "velmora.example");
#else
    return QStringLiteral("velmora.example");
#endif
}

QString supportAddress()
{
#ifdef VELMORA_SUPPORT_ADDRESS
    return nonEmptyOr(VELMORA_SUPPORT_ADDRESS, "support@velmora.example");
#else
    return QStringLiteral("support@velmora.example");
#endif
}

QUrl websiteURL()
{
    // Function-local static: built on the first call and returned unchanged afterwards. C++ makes
    // its initialisation thread-safe.
    static const QUrl url = makerURL(QStringLiteral("/products/velmora"));
    return url;
}

QUrl privacyURL()
{
    static const QUrl url = makerURL(QStringLiteral("/privacy"));
    return url;
}

QUrl updateFeedURL()
{
    static const QUrl url = makerURL(QStringLiteral("/updates/velmora.json"));
    return url;
}

QString homebrewWebsite()
{
#ifdef VELMORA_HOMEBREW_WEBSITE
    return QStringLiteral(VELMORA_HOMEBREW_WEBSITE);
#else
    return QStringLiteral("https://brew.sh");
#endif
}

QString homebrewInstallScriptURL()
{
#ifdef VELMORA_HOMEBREW_INSTALL_SCRIPT
    return QStringLiteral(VELMORA_HOMEBREW_INSTALL_SCRIPT);
#else
    return QStringLiteral("https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh");
#endif
}

bool isVersionNewerThan(const QString &candidate, const QString &current)
{
    // The shorter list counts as padded with zeros, so "1.2" equals "1.2.0" and is not newer. The
    // first differing piece decides: "1.10" against "1.9" compares 10 > 9 and is newer.
    const QList<qint64> a = versionPieces(candidate);
    const QList<qint64> b = versionPieces(current);
    const qsizetype count = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 left = i < a.size() ? a[i] : 0;
        const qint64 right = i < b.size() ? b[i] : 0;
        if (left != right)
            return left > right;
    }
    // Equal versions, including two that both split to nothing, are not newer.
    return false;
}

bool isTrustedDownloadLink(const QUrl &url)
{
    // An invalid URL fails first. After that, only the https scheme passes, compared without
    // letter case.
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return false;
    const QString host = url.host().toLower();
    const QString maker = makerHost().toLower();
    if (host.isEmpty() || maker.isEmpty())
        return false;
    // Requiring the "." stops a host that merely ends in the same letters from passing. With maker
    // host "x.test", "cdn.x.test" passes but "otherx.test" does not.
    return host == maker || host.endsWith(QLatin1Char('.') + maker);
}

} // namespace AppInfo
