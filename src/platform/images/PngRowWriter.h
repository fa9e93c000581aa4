#pragma once

#include <QByteArray>
#include <QString>

#include <csetjmp>
#include <cstdint>

class QIODevice;

// Writes an 8-bit RGB PNG row by row to a device, so that a picture never has
// to be held whole. Compression favours speed (zlib level 2), as the image
// writer elsewhere in the program does.
class PngRowWriter {
public:
    PngRowWriter() = default;
    ~PngRowWriter();
    PngRowWriter(const PngRowWriter &) = delete;
    PngRowWriter &operator=(const PngRowWriter &) = delete;

    // Writes the header: an ICC profile when given, sRGB otherwise; the
    // resolution when known (dots per metre, 0 for unknown).
    bool begin(QIODevice *device, int width, int height, const QByteArray &iccProfile, int dotsPerMeterX,
               int dotsPerMeterY, QString *error);
    bool writeRows(uint8_t *const *rows, int count, QString *error);
    // Writes the end of the file once every row is written.
    bool finish(QString *error);

private:
    static void writeData(struct png_struct_def *png, unsigned char *data, size_t length);
    static void flushData(struct png_struct_def *png);
    static void errorExit(struct png_struct_def *png, const char *message);
    static void warning(struct png_struct_def *png, const char *message);

    struct png_struct_def *m_png = nullptr;
    struct png_info_def *m_info = nullptr;
    QIODevice *m_device = nullptr;
    bool m_deviceFailed = false;
    std::jmp_buf m_jump{};
    char m_message[200] = {};
};
