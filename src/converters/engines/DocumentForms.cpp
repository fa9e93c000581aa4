#include "converters/engines/DocumentForms.h"

#include "converters/engines/ArchiveSafety.h"
#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "platform/common/MappedFile.h"
#include "platform/documents/ZipArchive.h"

#include <QByteArray>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace DocumentForms {

namespace {

enum class Container { zip, compound };

// The kinds packed as zips and as compound files, by extension.
std::optional<Container> containerOf(const QString &format)
{
    static const QSet<QString> zips = {"docx", "docm", "dotx", "dotm", "xlsx", "xlsm", "xltx", "xltm",
                                       "pptx", "pptm", "potx", "potm", "ppsx", "ppsm", "odt",  "ods",
                                       "odp",  "odg",  "ott",  "ots",  "otp",  "epub", "epub2", "epub3"};
    static const QSet<QString> compounds = {"doc", "dot", "xls", "xlt", "ppt", "pot", "pps", "msg"};
    const QString lower = format.toLower();
    if (zips.contains(lower))
        return Container::zip;
    if (compounds.contains(lower))
        return Container::compound;
    return std::nullopt;
}

// The most of a document's beginning looked at.
constexpr qsizetype headBytes = 4096;

bool isCompoundFile(const QByteArray &head)
{
    return head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"));
}

// Text, as RTF, HTML, XML, MIME web archives, CSV and tab-separated tables
// are: a byte-order mark, or no control characters but tab, line and page
// breaks (high bytes pass: such files come in every 8-bit code page).
bool isText(const QByteArray &head)
{
    // An RTF may carry raw bytes (\bin) anywhere after its header.
    if (head.startsWith("\xEF\xBB\xBF") || head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")
        || head.startsWith("{\\rtf"))
        return true;
    if (head.isEmpty())
        return false;
    return std::none_of(head.cbegin(), head.cend(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f';
    });
}

// Word for DOS and Word 1 and 2 for Windows, and Excel 2 to 4 workbooks,
// written before compound files, which LibreOffice still reads under those
// names.
bool isOlderOfficeFile(const QByteArray &head, const QString &format)
{
    if (head.size() < 4)
        return false;
    const auto byte = [&](int i) { return static_cast<unsigned char>(head[i]); };
    if (format == QLatin1String("doc") || format == QLatin1String("dot"))
        return (byte(0) == 0x31 && byte(1) == 0xBE && byte(2) == 0 && byte(3) == 0)
            || (byte(1) == 0xA5 && (byte(0) == 0x9B || byte(0) == 0xDB));
    if (format == QLatin1String("xls") || format == QLatin1String("xlt"))
        return byte(0) == 0x09 && (byte(1) == 0x00 || byte(1) == 0x02 || byte(1) == 0x04) && byte(3) == 0;
    return false;
}

// True when `bytes` are a form read under the name of a `format` document.
bool readsAs(const QByteArray &bytes, const QString &format)
{
    const QByteArray head = bytes.first(std::min(bytes.size(), headBytes));
    // A message is read by msgconvert, which reads compound files only.
    if (format == QLatin1String("msg"))
        return isCompoundFile(head);
    // A zip is judged whole, its end record included, by the package check.
    return ZipArchive::looksLikeZip(bytes) || isCompoundFile(head) || isText(head) || isOlderOfficeFile(head, format);
}

} // namespace

void checkDeclaredForm(const QString &document, const QString &format)
{
    const std::optional<Container> container = containerOf(format);
    if (!container)
        return;
    const QFileInfo info(document);
    if (!info.isFile())
        return;
    if (info.size() == 0)
        throw ConversionFailure::damagedDocument(document, QStringLiteral("the file is empty"));
    const MappedFile file(document);
    if (!file.isReadable())
        throw PlatformError(QStringLiteral("“%1” could not be read.").arg(info.fileName()));
    const QString lower = format.toLower();
    if (readsAs(file.bytes(), lower))
        return;
    throw ConversionFailure::damagedDocument(
        document, QStringLiteral("its content is not the %1 a %2 document is")
                      .arg(*container == Container::zip ? QStringLiteral("zip package") : QStringLiteral("compound file"),
                           lower.toUpper()));
}

QString ownReaders()
{
    return QStringLiteral("Velmora's own reader");
}

void checkBeforeReading(const QString &document, const QString &format, const QString &engine)
{
    checkDeclaredForm(document, format);
    ArchiveSafety::checkPackedDocument(document, engine);
}

} // namespace DocumentForms
