/*
 * Builds test inputs at run time and reads results back for the in-process converter tests.
 * recordingContext hands out a StepContext whose log and progress callbacks append into a shared
 * Recorder, so a test can read what a step reported once it returns. run launches outside
 * programs, and wordHeights uses it to read pdftotext's word boxes back from a PDF. writeTextPdf,
 * textPicture and writeImagePdf draw text pages, scan-like pictures and picture-only pages, and
 * linearDng assembles a little-endian TIFF-style file byte by byte.
 */
#pragma once

// Fixtures made at test time for the in-process converter tests, and a step
// context that records what a step logs and reports.
#include "core/StepContext.h"

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <memory>

namespace NativeFixtures {

// Lines and fractions are kept in the order the step reported them, one entry per callback call.
struct Recorder {
    QStringList lines;
    QList<double> fractions;
};

inline StepContext recordingContext(const std::shared_ptr<Recorder> &recorder, std::stop_token stop = {})
{
    StepContext context;
    // Each callback holds its own copy of the shared pointer, so the recorder stays alive as long
    // as any copy of the context does.
    context.log = [recorder](const QString &line) { recorder->lines.append(line); };
    context.progress = [recorder](double value) { recorder->fractions.append(value); };
    context.stopToken = stop;
    return context;
}

struct ProgramResult {
    int exitCode = -1;
    QByteArray output;
};

// Runs a program of the test machine (fixture makers and checkers).
inline ProgramResult run(const QString &program, const QStringList &arguments, const QString &workingDirectory = {},
                         int timeoutMs = 120000)
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    ProgramResult result;
    // A program that fails to start or outlasts the timeout gives exitCode -1 and empty output; a
    // crash also gives -1, but its standard output is still returned.
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Only standard output is returned; the channels are kept apart so that warnings on standard
    // error cannot mix into parsed text.
    result.output = process.readAllStandardOutput();
    return result;
}

inline bool hasProgram(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The height of every word's box on page 1, by word, as pdftotext reads it
// back (the font's ascent to descent at its size).
inline QHash<QString, double> wordHeights(const QString &pdf)
{
    const QString bbox = QString::fromUtf8(
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                          QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")})
            .output);
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"[\\d.]+\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QHash<QString, double> heights;
    for (auto it = word.globalMatch(bbox); it.hasNext();) {
        const auto match = it.next();
        // Height is yMax minus yMin; a word that appears twice keeps only the height of its last
        // occurrence, since insert replaces.
        heights.insert(match.captured(3), match.captured(2).toDouble() - match.captured(1).toDouble());
    }
    return heights;
}

// A PDF with one page per entry of `pages`, each page holding that text in
// lines, on pages of `size` (portrait or landscape per entry).
inline void writeTextPdf(const QString &path, const QStringList &pages,
                         const QList<QPageLayout::Orientation> &orientations = {},
                         QPageSize size = QPageSize(QPageSize::Letter))
{
    QPdfWriter writer(path);
    // At 72 units per inch, painter coordinates are PDF points, so text starts 60 pt from the left
    // and top edges.
    writer.setResolution(72);
    QPainter painter;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // Pages beyond the orientations given are portrait.
        const auto orientation = i < orientations.size() ? orientations[i] : QPageLayout::Portrait;
        // The layout is set before the painter begins or before newPage, since it applies to the
        // page about to be opened.
        writer.setPageLayout(QPageLayout(size, orientation, QMarginsF(0, 0, 0, 0)));
        if (i == 0)
            painter.begin(&writer);
        else
            writer.newPage();
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(14);
        painter.setFont(font);
        int y = 60;
        for (const QString &line : pages[i].split(QLatin1Char('\n'))) {
            painter.drawText(60, y, line);
            // Each line sits 20 pt below the one before it, so the fourth line's baseline is at 60
            // + 3 × 20 = 120.
            y += 20;
        }
    }
    painter.end();
}

// A picture of black text on white, as a scanner would give it.
inline QImage textPicture(const QStringList &lines, QSize size = QSize(1275, 1650))
{
    // The default size is Letter at 150 dpi: 8.5 × 150 = 1275 by 11 × 150 = 1650.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(48);
    painter.setFont(font);
    painter.setPen(Qt::black);
    int y = 200;
    for (const QString &line : lines) {
        painter.drawText(120, y, line);
        y += 90;
    }
    painter.end();
    return image;
}

// A one-page Letter PDF holding only `picture` (no text layer).
inline void writeImagePdf(const QString &path, const QImage &picture)
{
    QPdfWriter writer(path);
    // The picture is stretched over the whole page in device pixels, so a 1275 × 1650 picture
    // fills Letter at one pixel per device unit; a null picture leaves a blank page.
    writer.setResolution(150);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter(&writer);
    if (!picture.isNull())
        painter.drawImage(QRect(QPoint(0, 0), QSize(writer.width(), writer.height())), picture);
    painter.end();
}

// A small camera RAW file: a DNG of linear 16-bit RGB, `width` x `height`.
inline QByteArray linearDng(int width, int height)
{
    auto u16 = [](QByteArray &b, quint32 v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto u32 = [&](QByteArray &b, quint32 v) { u16(b, v & 0xFFFF); u16(b, v >> 16); };
    QByteArray pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Six bytes a pixel: the first channel climbs across x, the second down y, and the
            // third stays constant.
            u16(pixels, (x * 1000) % 65535);
            u16(pixels, (y * 1300) % 65535);
            u16(pixels, 30000);
        }
    struct Entry { quint16 tag, type; quint32 count; QByteArray data; quint32 value; };
    QList<Entry> entries{
        {254, 4, 1, {}, 0},       {256, 4, 1, {}, quint32(width)}, {257, 4, 1, {}, quint32(height)},
        {258, 3, 3, {}, 0},       {259, 3, 1, {}, 1},              {262, 3, 1, {}, 34892},
        {271, 2, 8, QByteArray("Velmora", 8), 0},                  {273, 4, 1, {}, 0},
        {274, 3, 1, {}, 1},       {277, 3, 1, {}, 3},              {278, 4, 1, {}, quint32(height)},
        {279, 4, 1, {}, quint32(pixels.size())},                   {284, 3, 1, {}, 1},
        {50706, 1, 4, {}, 0x00000401}, {50708, 2, 13, QByteArray("Velmora Test", 13), 0},
        {50721, 10, 9, {}, 0},    {50728, 5, 3, {}, 0},            {50778, 3, 1, {}, 21},
    };
    QByteArray bits, matrix, neutral;
    for (int i = 0; i < 3; ++i)
        u16(bits, 16);
    for (int i = 0; i < 9; ++i) {
        // Nine rationals whose numerators are 1 at indexes 0, 4 and 8 and 0 elsewhere, each over
        // 1.
        u32(matrix, i % 4 == 0 ? 1 : 0);
        u32(matrix, 1);
    }
    for (int i = 0; i < 3; ++i) {
        u32(neutral, 1);
        u32(neutral, 1);
    }
    entries[3].data = bits;
    entries[15].data = matrix;
    entries[16].data = neutral;

    // With 18 entries the directory takes 2 + 18 × 12 + 4 = 222 bytes, so out-of-line data starts
    // at 8 + 222 = 230.
    const quint32 ifdSize = 2 + quint32(entries.size()) * 12 + 4;
    QByteArray extra;
    const quint32 extraStart = 8 + ifdSize;
    for (Entry &entry : entries) {
        if (entry.data.isEmpty())
            continue;
        // Every entry with data points to its bytes in extra, each block padded to an even length
        // so the next offset is even.
        entry.value = extraStart + quint32(extra.size());
        extra.append(entry.data);
        if (extra.size() % 2)
            extra.append('\0');
    }
    // The pixels come after all other data, and entries[7] records their offset.
    entries[7].value = extraStart + quint32(extra.size());
    extra.append(pixels);

    QByteArray file("II*\0", 4);
    u32(file, 8);
    u16(file, quint32(entries.size()));
    for (const Entry &entry : entries) {
        u16(file, entry.tag);
        u16(file, entry.type);
        u32(file, entry.count);
        // A single short value fills the low two bytes of the four-byte field, followed by two
        // zero bytes.
        if (entry.type == 3 && entry.count == 1) {
            u16(file, entry.value);
            u16(file, 0);
        } else if (entry.tag == 50706) {
            // This entry's four bytes are written out directly rather than taken from value.
            file.append(char(1)).append(char(4)).append(char(0)).append(char(0));
        } else {
            u32(file, entry.value);
        }
    }
    // A zero next-directory offset ends the file's single directory.
    u32(file, 0);
    file.append(extra);
    return file;
}

} // namespace NativeFixtures
