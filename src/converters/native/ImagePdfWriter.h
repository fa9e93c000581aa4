#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSaveFile>
#include <QString>

// Writes a PDF of picture pages, one picture filling each page and the page
// the picture's size (one pixel per point). JPEG files go in unchanged (their
// compressed data is embedded as is); other pictures are stored losslessly.
// Pages are streamed to a temporary file that replaces the destination only
// when finish() succeeds.
class ImagePdfWriter {
public:
    explicit ImagePdfWriter(const QString &path);
    ~ImagePdfWriter();

    ImagePdfWriter(const ImagePdfWriter &) = delete;
    ImagePdfWriter &operator=(const ImagePdfWriter &) = delete;

    // False when the file cannot be created.
    bool open();
    // Adds a JPEG file's data as a page without decoding it. False (nothing
    // added) when the data is not a JPEG that PDF readers take as it is.
    bool addJpegPage(const QByteArray &jpeg);
    // Adds a decoded picture as a page (alpha kept as a soft mask).
    bool addImagePage(const QImage &image);
    int pageCount() const { return int(m_pages.size()); }
    // Writes the page tree and the cross-reference table and commits the file.
    bool finish();

    // Width, height and colour components of baseline or progressive JPEG
    // data with 8-bit samples; false for anything else.
    static bool jpegInfo(const QByteArray &jpeg, int *width, int *height, int *components);

private:
    int beginObject();
    void writeStream(const QByteArray &dictionary, const QByteArray &data);
    void addPage(int imageObject, int width, int height);
    void write(const QByteArray &bytes);

    QSaveFile m_file;
    QList<qint64> m_offsets;   // by object number - 1
    QList<int> m_pages;        // page object numbers
    qint64 m_position = 0;
    bool m_failed = false;
};
