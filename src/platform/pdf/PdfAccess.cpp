#include "platform/pdf/PdfAccess.h"

#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>

PdfAccess::PdfAccess() = default;
PdfAccess::~PdfAccess() = default;

bool PdfAccess::open(const QString &path, QString *error)
{
    auto document = std::make_unique<QPdfDocument>();
    const QPdfDocument::Error result = document->load(path);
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
        m_document.reset();
        return false;
    }
    m_document = std::move(document);
    return true;
}

bool PdfAccess::isOpen() const
{
    return m_document != nullptr;
}

int PdfAccess::pageCount() const
{
    return m_document ? m_document->pageCount() : 0;
}

QSizeF PdfAccess::pageSize(int index) const
{
    if (!m_document || index < 0 || index >= m_document->pageCount())
        return {};
    return m_document->pagePointSize(index);
}

QString PdfAccess::pageText(int index) const
{
    if (!m_document || index < 0 || index >= m_document->pageCount())
        return {};
    return m_document->getAllText(index).text();
}

QImage PdfAccess::render(int index, QSize size) const
{
    if (!m_document || index < 0 || index >= m_document->pageCount() || size.isEmpty())
        return {};
    const QImage page = m_document->render(index, size);
    if (page.isNull())
        return {};
    // Pages are transparent where nothing is drawn: flatten onto white.
    QImage opaque(page.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, page);
    painter.end();
    return opaque;
}
