#include "platform/pdf/PdfAccess.h"

#include "platform/pdf/PagePixels.h"
#include "platform/pdf/PdfPagePictures.h"
#include "platform/pdf/PdfPageTree.h"

#include <QBuffer>
#include <QFile>
#include <QPdfDocument>
#include <QPdfSelection>

#include <algorithm>

namespace {

// Larger documents are read from the file as they are needed.
constexpr qint64 inMemoryBytes = 64 << 20;

} // namespace

PdfAccess::PdfAccess() = default;
PdfAccess::~PdfAccess() = default;

bool PdfAccess::open(const QString &path, QString *error, std::stop_token stopToken)
{
    m_pictures.reset();
    m_document.reset();
    m_bytes.reset();
    m_pageCount = 0;
    m_refusal.clear();
    m_path = path;
    m_stopToken = stopToken;
    // A document of ordinary size is read into memory once: the tree check
    // and the reader then see the same bytes, and their many small seeks and
    // reads cost no system calls.
    std::unique_ptr<QBuffer> bytes;
    QFile file(path);
    if (file.size() > 0 && file.size() <= inMemoryBytes && file.open(QIODevice::ReadOnly)) {
        QByteArray data = file.readAll();
        if (data.size() == file.size()) {
            bytes = std::make_unique<QBuffer>();
            bytes->setData(data);
        }
        file.close();
    }
    const PdfPageTree::Verdict tree =
        bytes ? PdfPageTree::inspect(bytes->data(), stopToken) : PdfPageTree::inspect(path, stopToken);
    if (tree.outcome == PdfPageTree::Verdict::Outcome::stopped)
        return false;
    auto refuse = [&](const QString &reason) {
        m_refusal = reason;
        if (error)
            *error = QStringLiteral("The PDF document was refused: ") + reason + QLatin1Char('.');
        return false;
    };
    if (tree.outcome == PdfPageTree::Verdict::Outcome::refused)
        return refuse(tree.refusal);

    auto document = std::make_unique<QPdfDocument>();
    QPdfDocument::Error result = QPdfDocument::Error::None;
    if (bytes && bytes->open(QIODevice::ReadOnly)) {
        // A device that is not sequential is loaded before load() returns.
        document->load(bytes.get());
        result = document->error();
    } else {
        bytes.reset();
        result = document->load(path);
    }
    if (result != QPdfDocument::Error::None) {
        if (error) {
            switch (result) {
            case QPdfDocument::Error::FileNotFound:
                *error = QStringLiteral("The PDF file was not found.");
                break;
            case QPdfDocument::Error::IncorrectPassword:
                *error = QStringLiteral("The PDF document is protected by a password.");
                break;
            case QPdfDocument::Error::InvalidFileFormat:
                *error = QStringLiteral("The file is not a readable PDF document.");
                break;
            default:
                *error = QStringLiteral("The PDF document could not be opened.");
                break;
            }
        }
        return false;
    }
    // What the tree check could not read, the reader must not read either:
    // its page count could not be checked.
    if (tree.outcome == PdfPageTree::Verdict::Outcome::unread)
        return refuse(QStringLiteral("its structure could not be read"));
    m_pageCount = int(std::min<qint64>(document->pageCount(), tree.pageCount));
    m_document = std::move(document);
    m_bytes = std::move(bytes);
    return true;
}

bool PdfAccess::isOpen() const
{
    return m_document != nullptr;
}

int PdfAccess::pageCount() const
{
    return m_document ? m_pageCount : 0;
}

QSizeF PdfAccess::pageSize(int index) const
{
    if (!m_document || index < 0 || index >= m_pageCount)
        return {};
    return m_document->pagePointSize(index);
}

QString PdfAccess::pageText(int index) const
{
    if (!m_document || index < 0 || index >= m_pageCount)
        return {};
    return m_document->getAllText(index).text();
}

QImage PdfAccess::render(int index, QSize size, QString *refusal) const
{
    if (!m_document || index < 0 || index >= m_pageCount || size.isEmpty() || size.width() > PagePixels::maxSide
        || size.height() > PagePixels::maxSide)
        return {};
    if (!m_pictures)
        m_pictures = m_bytes ? std::make_unique<PdfPagePictures>(m_bytes->data())
                             : std::make_unique<PdfPagePictures>(m_path);
    const std::stop_token stopToken = m_stopToken;
    const PdfPagePictures::Verdict pictures =
        m_pictures->check(index, m_pageCount, [stopToken] { return stopToken.stop_requested(); });
    if (pictures.outcome != PdfPagePictures::Verdict::Outcome::drawable) {
        if (refusal)
            *refusal = pictures.refusal;
        return {};
    }
    QImage page = m_document->render(index, size);
    if (page.isNull())
        return {};
    // Pages are transparent where nothing is drawn: flattened onto white in
    // place (premultiplied colour plus the white that shows through), so
    // that a large page is never held twice.
    page.convertTo(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < page.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(page.scanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            const QRgb pixel = line[x];
            const int white = 255 - qAlpha(pixel);
            line[x] = qRgb(qRed(pixel) + white, qGreen(pixel) + white, qBlue(pixel) + white);
        }
    }
    page.reinterpretAsFormat(QImage::Format_RGB32);
    return page;
}
