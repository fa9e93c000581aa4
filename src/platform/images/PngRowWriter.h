#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <csetjmp>
#include <cstdint>
#include <utility>
#include <vector>

class QIODevice;

// Writes an 8-bit PNG row by row to a device, so that a picture never has to
// be held whole. Compression favours speed (zlib level 2), as Qt's image
// writer is set to elsewhere in the program.
class PngRowWriter {
public:
    // Rows are RGB (3 bytes a pixel), RGBA not premultiplied (4 bytes), grey
    // (1 byte) or indices into a palette (1 byte, or 1 bit, first pixel in the
    // highest bit).
    enum class Channels { RGB, RGBA, Grey, Palette8, Palette1 };
    explicit PngRowWriter(Channels channels = Channels::RGB) : m_channels(channels) {}

    // The colours (with alpha) of a palette layout; called before begin.
    void setPalette(const QList<unsigned int> &colours) { m_palette = colours; }
    ~PngRowWriter();
    PngRowWriter(const PngRowWriter &) = delete;
    PngRowWriter &operator=(const PngRowWriter &) = delete;

    // A text entry to write with the header; called before begin. An entry
    // whose key PNG cannot hold is left out.
    void addText(const QString &key, const QString &value);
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
    // What stopped libpng: the device's complaint or libpng's message.
    QString failure() const;

    struct png_struct_def *m_png = nullptr;
    struct png_info_def *m_info = nullptr;
    Channels m_channels;
    QList<unsigned int> m_palette;  // #AARRGGBB
    std::vector<std::pair<QByteArray, QByteArray>> m_texts;  // key (Latin-1), value (UTF-8)
    QIODevice *m_device = nullptr;
    bool m_deviceFailed = false;
    std::jmp_buf m_jump{};
    char m_message[200] = {};
};
