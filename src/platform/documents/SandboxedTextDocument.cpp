/*
 * A QTextDocument that answers its own resource requests for images and style sheets. loadResource
 * resolves the name against the base URL and tries three sources in order: bytes added with
 * addRawResource, then data: URLs, then a file inside the allowed folder. Raw resources and shown
 * sizes are keyed by the resolved URL without its fragment, so setShownSize must be called with a
 * name that resolves the same way. Images are decoded no larger than the shown size recorded for
 * them.
 */
#include "SandboxedTextDocument.h"

#include "ContainedFile.h"
#include "DocumentDefaults.h"
#include "platform/common/DataUri.h"
#include "platform/common/WideFolders.h"
#include "platform/images/ImageLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

SandboxedTextDocument::SandboxedTextDocument(QObject *parent)
    : QTextDocument(parent)
{
    DocumentDefaults::apply(*this);
}

void SandboxedTextDocument::setAllowedFolder(const QString &folder)
{
    setAllowedFolder(ContainedFolder(folder));
}

// A folder judged too wide is replaced by an unopened one, so allowedFolder() returns null and no
// files are read.
void SandboxedTextDocument::setAllowedFolder(ContainedFolder folder)
{
    // Decided on the folder that was opened, whatever its name says now.
    if (folder.isOpen() && WideFolders::isTooWide(folder.descriptor()))
        folder = ContainedFolder();
    m_allowedFolder = std::move(folder);
}

const ContainedFolder *SandboxedTextDocument::allowedFolder() const
{
    return m_allowedFolder.isOpen() ? &m_allowedFolder : nullptr;
}

void SandboxedTextDocument::addRawResource(const QUrl &url, const QByteArray &data, const QString &mimeType)
{
    // Dropping the fragment means "a.png#x" and "a.png" name the same bytes.
    m_raw.insert(url.toString(QUrl::RemoveFragment), {data, mimeType});
}

void SandboxedTextDocument::setShownSize(const QUrl &name, QSize size)
{
    const QUrl base = baseUrl();
    const QUrl url = name.isRelative() && base.isValid() ? base.resolved(name) : name;
    m_shownSizes.insert(url.toString(QUrl::RemoveFragment), size);
}

QVariant SandboxedTextDocument::imageFromBytes(const QByteArray &bytes, const QString &declaredType,
                                               const QUrl &url) const
{
    const QImage image =
        ImageLoader::fromData(bytes, declaredType, m_shownSizes.value(url.toString(QUrl::RemoveFragment)));
    if (image.isNull())
        return {};
    return image;
}

QVariant SandboxedTextDocument::loadResource(int type, const QUrl &name)
{
    // Other resource types load nothing.
    if (type != QTextDocument::ImageResource && type != QTextDocument::StyleSheetResource)
        return {};
    QUrl url = name;
    const QUrl base = baseUrl();
    if (url.isRelative() && base.isValid())
        url = base.resolved(url);

    const auto raw = m_raw.constFind(url.toString(QUrl::RemoveFragment));
    if (raw != m_raw.constEnd())
        return type == QTextDocument::ImageResource ? imageFromBytes(raw->data, raw->mimeType, url)
                                                    : QVariant(QString::fromUtf8(raw->data));

    // Style sheets from raw bytes or data: URLs are decoded as UTF-8.
    if (url.scheme() == QLatin1String("data")) {
        const std::optional<DataUri> data = DataUri::read(url.toString(QUrl::FullyEncoded));
        if (!data)
            return {};
        return type == QTextDocument::ImageResource ? imageFromBytes(data->bytes, data->mimeType, url)
                                                    : QVariant(QString::fromUtf8(data->bytes));
    }

    if (!m_allowedFolder.isOpen() || !url.isLocalFile())
        return {};
    // The name only says which file of the folder is meant; the read itself
    // stays beneath the folder as it was opened.
    const QString folder = m_allowedFolder.path();
    // canonicalFilePath resolves symlinks and "..", and it is empty for a missing file. The added
    // '/' keeps a sibling such as "/docs2" from passing as being inside "/docs".
    const QString canonical = QFileInfo(url.toLocalFile()).canonicalFilePath();
    if (canonical.isEmpty() || !canonical.startsWith(folder + QLatin1Char('/')))
        return {};
    ContainedFile::Failure failure;
    const std::optional<QByteArray> bytes =
        m_allowedFolder.read(canonical.mid(folder.size() + 1), 64 * 1024 * 1024, &failure);
    if (!bytes)
        return {};
    // The canonical file path is passed where a MIME type would go.
    return type == QTextDocument::ImageResource ? imageFromBytes(*bytes, canonical, url) : QVariant(QString::fromUtf8(*bytes));
}
