#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <memory>
#include <stop_token>

class PdfPagePictures;
class QBuffer;
class QPdfDocument;

// Read access to one PDF document: its pages, their size and text, and page
// pictures rendered onto opaque white.
class PdfAccess {
public:
    PdfAccess();
    ~PdfAccess();
    PdfAccess(const PdfAccess &) = delete;
    PdfAccess &operator=(const PdfAccess &) = delete;

    // Opens the document; a password-protected, damaged or missing file is an
    // error (false, with `error` set), and so is a page tree that could make
    // a small file pass for a huge one (`refusal()` then says why). When
    // `stopToken` fires during the tree check, open() gives up: false, with
    // `error` and `refusal()` empty.
    bool open(const QString &path, QString *error = nullptr, std::stop_token stopToken = {});
    bool isOpen() const;
    // Why the last open() refused the file, as the end of a sentence ("its
    // page tree lists the same part more than once"); empty when it did not.
    const QString &refusal() const { return m_refusal; }

    // Never more than the page tree holds.
    int pageCount() const;
    // The page's size in points (1/72 inch); empty for a bad index.
    QSizeF pageSize(int index) const;
    QString pageText(int index) const;
    // The page drawn to fill `size` pixels on opaque white (RGB32); a null
    // image for a bad index or size (one beyond PagePixels::maxSide a side).
    // The JPEG pictures the page draws are checked first (PdfPagePictures):
    // a page with one past the scan limits is not drawn, and `refusal` gets
    // the end of a sentence naming the picture and the limit ("a JPEG
    // picture on page 2 has more than 1000 scans; …"). When the stop token
    // given to open() fires during that check, the image is null and
    // `refusal` empty.
    QImage render(int index, QSize size, QString *refusal = nullptr) const;

private:
    QString m_path;
    std::unique_ptr<QBuffer> m_bytes;
    std::unique_ptr<QPdfDocument> m_document;
    // Made at the first drawing: reading a page's text needs no check.
    mutable std::unique_ptr<PdfPagePictures> m_pictures;
    std::stop_token m_stopToken;
    int m_pageCount = 0;
    QString m_refusal;
};
