#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

class QIODevice;
struct tiff;

// Writes an uncompressed 8-bit RGB TIFF row by row to a seekable device, so
// that a picture never has to be held whole.
class TiffRowWriter {
public:
    TiffRowWriter() = default;
    ~TiffRowWriter();
    TiffRowWriter(const TiffRowWriter &) = delete;
    TiffRowWriter &operator=(const TiffRowWriter &) = delete;

    // Sets up the picture: its ICC profile when given, its resolution when
    // known (dots per metre, 0 for unknown).
    bool begin(QIODevice *device, int width, int height, const QByteArray &iccProfile, int dotsPerMeterX,
               int dotsPerMeterY, QString *error);
    bool writeRows(uint8_t *const *rows, int count, QString *error);
    // Writes the directory once every row is written.
    bool finish(QString *error);

private:
    static int report(tiff *, void *self, const char *module, const char *format, va_list args);
    bool failed(QString *error);

    tiff *m_tiff = nullptr;
    QIODevice *m_device = nullptr;
    QString m_message;
    int m_row = 0;
};
