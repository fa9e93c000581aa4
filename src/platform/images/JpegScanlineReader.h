#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

// Decodes a JPEG file a band of rows at a time, so that a converter can pass
// the rows on to a writer without ever holding the whole picture. Rows come
// out as 8-bit RGB, or, for pictures stored as YCbCr 4:2:0, as the stored
// planes themselves (full-range BT.601). A file that ends early is an error,
// never a picture padded with grey.
class JpegScanlineReader {
public:
    JpegScanlineReader();
    ~JpegScanlineReader();
    JpegScanlineReader(const JpegScanlineReader &) = delete;
    JpegScanlineReader &operator=(const JpegScanlineReader &) = delete;

    // What the caller keeps of the decoded picture: a band of rows at a
    // time, or all of it (as Qt's reader does, four bytes a pixel, one for grey).
    enum class Holding { rows, picture };

    // Opens the file and reads its header; refuses pictures of more than
    // `maxPixels` pixels before any pixel memory is allocated. A JPEG of
    // several scans (progressive, or with components in scans of their own)
    // is decoded from a buffer of every coefficient of the picture, two bytes
    // each, kept until its last row: that buffer, with the picture when the
    // caller holds it, gets no more memory than `maxPixels` pixels of four
    // bytes would take.
    // Decoding stops, with `error` naming the limit, when the decoder
    // meets more scans than JpegScans' limits allow for the picture's size,
    // or needs more memory than that budget, whatever the header announced.
    bool open(const QString &path, qint64 maxPixels, QString *error, Holding holding = Holding::rows);
    // The same for a JPEG held in memory (a picture inside a document).
    bool open(const QByteArray &bytes, qint64 maxPixels, QString *error, Holding holding = Holding::rows);

    // After open() with Holding::rows: the whole picture, decoded at the
    // smallest of libjpeg's scales (eighths) that still covers `within` (a
    // side of 0 or less is not bounded; the full size when `within` is
    // larger than the picture): RGB32, or Grayscale8
    // for grey pictures. The decoder's buffers and the picture together get
    // the memory of `maxPixels` pixels of four bytes. A null image, with
    // `error`, when it does not decode or passes a limit.
    QImage decodePicture(QSize within, QString *error);

    // Why the JPEG file at `path` would be refused by open() for the memory
    // its decoding takes; empty when it would not be (or would be refused
    // for another reason, which its decoder then gives).
    static QString memoryRefusal(const QString &path, qint64 maxPixels, Holding holding);

    int width() const;
    int height() const;
    // Three colour components (YCbCr or RGB); grey and CMYK files are not.
    bool isColour() const;
    // Stored as YCbCr with chroma halved in both directions.
    bool isYCbCr420() const;
    // The EXIF orientation (1 to 8), 1 when the file declares none.
    int exifOrientation() const;
    // The embedded ICC profile, empty when there is none.
    QByteArray iccProfile() const;
    // Declared resolution in dots per metre, 0 when the file declares none.
    int dotsPerMeterX() const;
    int dotsPerMeterY() const;

    // Stored as YCbCr, whatever its chroma sampling.
    bool isYCbCr() const;

    // Starts decoding to interleaved RGB, three bytes a pixel.
    bool startRgb(QString *error);
    // Starts decoding to interleaved full-range BT.601 YCbCr, three bytes a
    // pixel with chroma at full size (only when isYCbCr()): the stored
    // values, without a conversion to RGB and back.
    bool startYCbCr(QString *error);
    // Decodes the next `count` rows into `rows`, as startRgb or startYCbCr
    // asked.
    bool readRgbRows(uint8_t *const *rows, int count, QString *error);

    // Starts decoding to YCbCr 4:2:0 planes (only when isYCbCr420()).
    bool startYCbCr420(QString *error);
    // Rows per band of readYCbCr420Band (luma rows; chroma has half as many).
    int bandHeight() const;
    // Decodes the next band into the three planes: `luma` gets bandHeight()
    // rows, `cb` and `cr` half as many, each row at least paddedWidth() bytes
    // for luma and paddedWidth() / 2 for chroma.
    bool readYCbCr420Band(uint8_t *const *luma, uint8_t *const *cb, uint8_t *const *cr, QString *error);
    int paddedWidth() const;

    // Checks the end of the file once every row has been read.
    bool finish(QString *error);

private:
    bool openBytes(const uchar *bytes, qint64 size, qint64 maxPixels, QString *error, Holding holding);
    // Starts decoding rows in libjpeg's J_COLOR_SPACE `colourSpace`.
    bool startScanlines(int colourSpace, QString *error);
    // False, with `error`, when the coefficient buffer and a picture of
    // `pictureBytes` pass the memory budget.
    bool withinBudget(qint64 pictureBytes, QString *error);
    void limitDecoderMemory(qint64 pictureBytes);

    struct State;
    std::unique_ptr<State> d;
    QFile m_file;
    QByteArray m_bytes;
};
