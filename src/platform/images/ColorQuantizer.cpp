/*
 * Reduces an image to at most 256 palette indexes, one byte per pixel. Opaque pixels (alpha 128 or
 * more) are counted into a 32×32×32 grid of bins keyed by the top five bits of each channel, and
 * the distinct exact colours are collected at the same time. When those exact colours fit, they
 * become the palette. Otherwise medianCut splits the occupied bins into boxes and takes each box's
 * mean colour. Pixels are then mapped through a per-bin cache of nearest(), with Floyd–Steinberg
 * error diffusion when asked and the palette is not exact; transparent pixels take one extra index
 * placed after the opaque colours.
 */
#include "platform/images/ColorQuantizer.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <climits>

namespace {

constexpr int binBits = 5;
// 1 << 15 = 32768 bins, one for each combination of 5-bit red, green and blue.
constexpr int binCount = 1 << (3 * binBits);

int binOf(int r, int g, int b)
{
    // Keeps the top five bits of each 8-bit channel, with red highest. For example, r=200, g=100,
    // b=50 gives 25<<10 | 12<<5 | 6 = 25990.
    return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
}

struct Bin {
    // Pixel count of the bin and the sums of its pixels' full 8-bit channels, so that a box's mean
    // uses the real colours and not bin centres.
    qint64 count = 0;
    qint64 r = 0, g = 0, b = 0;
};

struct Box {
    // Inclusive bin coordinates per axis (red, green, blue). A new box spans the whole grid until
    // fit() shrinks it.
    std::array<int, 3> low{0, 0, 0};
    std::array<int, 3> high{31, 31, 31};
    qint64 count = 0;
};

// Shrinks the box to the bins it really holds and recounts it.
void fit(Box &box, const std::vector<Bin> &bins)
{
    // Starts inverted so that the first non-empty bin sets both bounds. A box with no pixels keeps
    // its old bounds and gets count 0.
    std::array<int, 3> low{31, 31, 31}, high{0, 0, 0};
    qint64 count = 0;
    for (int r = box.low[0]; r <= box.high[0]; ++r)
        for (int g = box.low[1]; g <= box.high[1]; ++g)
            for (int b = box.low[2]; b <= box.high[2]; ++b) {
                const Bin &bin = bins[size_t(r << 10 | g << 5 | b)];
                if (!bin.count)
                    continue;
                count += bin.count;
                low = {std::min(low[0], r), std::min(low[1], g), std::min(low[2], b)};
                high = {std::max(high[0], r), std::max(high[1], g), std::max(high[2], b)};
            }
    box.count = count;
    if (count) {
        box.low = low;
        box.high = high;
    }
}

// Splits boxes until there are maxColours of them or none can be split. The palette can hold fewer
// colours than boxes, because empty boxes add no colour.
QList<QRgb> medianCut(const std::vector<Bin> &bins, int maxColours)
{
    std::vector<Box> boxes(1);
    fit(boxes[0], bins);
    while (int(boxes.size()) < maxColours) {
        // Split the box with the most pixels times its widest extent.
        int best = -1;
        qint64 bestScore = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box &box = boxes[i];
            const int extent = std::max({box.high[0] - box.low[0], box.high[1] - box.low[1], box.high[2] - box.low[2]});
            // A box one bin wide on every axis cannot be split. A box with count 0 scores 0 and is
            // never chosen either, since a score must exceed 0.
            if (extent == 0)
                continue;
            const qint64 score = box.count * extent;
            if (score > bestScore) {
                bestScore = score;
                best = int(i);
            }
        }
        if (best < 0)
            break;
        Box &box = boxes[size_t(best)];
        // Picks the widest axis; on a tie the earlier axis wins (red, then green, then blue).
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (box.high[a] - box.low[a] > box.high[axis] - box.low[axis])
                axis = a;
        // Find the plane where half of the box's pixels lie below.
        std::vector<qint64> slice(32, 0);
        for (int r = box.low[0]; r <= box.high[0]; ++r)
            for (int g = box.low[1]; g <= box.high[1]; ++g)
                for (int b = box.low[2]; b <= box.high[2]; ++b) {
                    const int coordinate = axis == 0 ? r : axis == 1 ? g : b;
                    slice[size_t(coordinate)] += bins[size_t(r << 10 | g << 5 | b)].count;
                }
        // Example: red slices 0..3 hold {10, 0, 5, 5} with count 20. At c=0, running is 10 and
        // 10*2 >= 20, so cut is 0; the box keeps red 0..0 and upper takes 1..3.
        qint64 running = 0;
        int cut = box.low[axis];
        // Stopping before high[axis] keeps cut + 1 within the box, so upper never gets an inverted
        // range.
        for (int c = box.low[axis]; c < box.high[axis]; ++c) {
            running += slice[size_t(c)];
            cut = c;
            if (running * 2 >= box.count)
                break;
        }
        Box upper = box;
        box.high[axis] = cut;
        upper.low[axis] = cut + 1;
        // Refitting both halves makes later extents and scores reflect only the bins that hold
        // pixels.
        fit(box, bins);
        fit(upper, bins);
        boxes.push_back(upper);
    }
    QList<QRgb> palette;
    for (const Box &box : boxes) {
        qint64 count = 0, r = 0, g = 0, b = 0;
        for (int x = box.low[0]; x <= box.high[0]; ++x)
            for (int y = box.low[1]; y <= box.high[1]; ++y)
                for (int z = box.low[2]; z <= box.high[2]; ++z) {
                    const Bin &bin = bins[size_t(x << 10 | y << 5 | z)];
                    count += bin.count;
                    r += bin.r;
                    g += bin.g;
                    b += bin.b;
                }
        // Boxes left empty by a split add no colour.
        if (count)
            palette.append(qRgb(int(r / count), int(g / count), int(b / count)));
    }
    return palette;
}

// Finds the palette entry closest by squared distance, with green weighted most. Only the first
// opaqueCount entries are searched, so the transparent entry is never picked. On a tie the lower
// index wins. The largest possible distance is 9*255² = 585225, which fits in an int.
int nearest(const QList<QRgb> &palette, int opaqueCount, int r, int g, int b)
{
    int best = 0, bestDistance = INT_MAX;
    for (int i = 0; i < opaqueCount; ++i) {
        const QRgb c = palette[i];
        const int dr = qRed(c) - r, dg = qGreen(c) - g, db = qBlue(c) - b;
        const int distance = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

} // namespace

ColorQuantizer::Result ColorQuantizer::quantize(const QImage &source, bool dither)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width(), height = image.height();
    Result result;
    // One byte per pixel is enough: at most 255 opaque colours plus the transparent entry give
    // indexes 0..255.
    result.indexes.resize(size_t(width) * size_t(height));

    bool anyTransparent = false;
    QHash<QRgb, int> exact;
    std::vector<Bin> bins(binCount);
    for (int y = 0; y < height; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = row[x];
            if (qAlpha(pixel) < 128) {
                anyTransparent = true;
                continue;
            }
            const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
            // Insertion continues while the size is at most 256, so up to 257 colours are
            // collected. That is one more than the largest palette, enough to show the image has
            // too many.
            if (exact.size() <= 256)
                exact.insert(qRgb(r, g, b), 0);
            Bin &bin = bins[size_t(binOf(r, g, b))];
            ++bin.count;
            bin.r += r;
            bin.g += g;
            bin.b += b;
        }
    }
    // With transparency, one of the 256 slots is reserved for the transparent entry.
    const int maxColours = anyTransparent ? 255 : 256;
    const bool isExact = exact.size() <= maxColours;
    if (isExact) {
        int index = 0;
        // Exact indexes follow QHash iteration order. The hash values are rewritten to those
        // indexes for the mapping pass below.
        for (auto it = exact.begin(); it != exact.end(); ++it) {
            it.value() = index++;
            result.palette.append(it.key());
        }
    } else {
        result.palette = medianCut(bins, maxColours);
    }
    // Happens for an empty or fully transparent image. The palette then keeps one black colour, so
    // opaqueCount is at least 1.
    if (result.palette.isEmpty())
        result.palette.append(qRgb(0, 0, 0));
    const int opaqueCount = int(result.palette.size());
    if (anyTransparent) {
        result.transparentIndex = opaqueCount;
        result.palette.append(qRgb(0, 0, 0));
    }

    // Nearest index per bin, where -1 means not yet computed. A qint16 holds both -1 and 0..255.
    std::vector<qint16> cache(binCount, -1);
    auto lookup = [&](int r, int g, int b) {
        qint16 &slot = cache[size_t(binOf(r, g, b))];
        if (slot < 0)
            slot = qint16(nearest(result.palette, opaqueCount, (r & ~7) | 4, (g & ~7) | 4, (b & ~7) | 4));
        return int(slot);
    };

    // Floyd–Steinberg errors of the current and the next row, three channels.
    std::vector<int> current, next;
    // Each buffer has one padding pixel on either side, so the x-1 and x+1 neighbours need no
    // bounds checks. The buffers stay empty when not dithering, and that emptiness is what the
    // checks below test.
    if (dither && !isExact) {
        current.assign(size_t(width + 2) * 3, 0);
        next.assign(size_t(width + 2) * 3, 0);
    }
    for (int y = 0; y < height; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        uchar *out = result.indexes.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = row[x];
            // A transparent pixel neither uses the error waiting for it nor spreads any.
            if (qAlpha(pixel) < 128) {
                out[x] = uchar(result.transparentIndex);
                continue;
            }
            if (isExact) {
                out[x] = uchar(exact.value(qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel))));
                continue;
            }
            int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
            if (!current.empty()) {
                const size_t e = size_t(x + 1) * 3;
                // Stored errors are 16 times their share (the weights 7, 3, 5 and 1 sum to 16), so
                // they are divided here and the result is clamped to a valid channel.
                r = std::clamp(r + current[e] / 16, 0, 255);
                g = std::clamp(g + current[e + 1] / 16, 0, 255);
                b = std::clamp(b + current[e + 2] / 16, 0, 255);
            }
            const int index = lookup(r, g, b);
            out[x] = uchar(index);
            if (!current.empty()) {
                const QRgb chosen = result.palette[index];
                // The error is taken between the adjusted colour and the palette colour actually
                // chosen.
                const int er = r - qRed(chosen), eg = g - qGreen(chosen), eb = b - qBlue(chosen);
                const size_t e = size_t(x + 1) * 3;
                const int errors[3] = {er, eg, eb};
                for (int c = 0; c < 3; ++c) {
                    // Sends 7/16 of the error to the right neighbour and 3/16, 5/16 and 1/16 to
                    // the pixels below-left, below and below-right.
                    current[e + 3 + c] += errors[c] * 7;
                    next[e - 3 + c] += errors[c] * 3;
                    next[e + c] += errors[c] * 5;
                    next[e + 3 + c] += errors[c];
                }
            }
        }
        if (!current.empty()) {
            // The next row's errors become current, and the old buffer is zeroed for reuse as the
            // new next row.
            std::swap(current, next);
            std::fill(next.begin(), next.end(), 0);
        }
    }
    return result;
}
