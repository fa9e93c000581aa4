#pragma once

#include <QByteArrayView>
#include <QSize>
#include <QString>

// How many scans a JPEG stream holds, over how large a picture, and whether
// it reaches its end, found by walking its markers without decoding
// anything. A progressive JPEG is decoded once per scan over the whole
// picture, so a small file of thousands of empty scans, or of a few hundred
// over a large picture, would cost minutes; every path that decodes JPEG
// (our own decoder, Qt's, the stand-in tools) asks this first.
namespace JpegScans {

// More scans than any encoder writes (progressive files hold about ten).
inline constexpr int maxScans = 1000;

// Scans any picture may have, whatever its size: honest encoders stay well below.
inline constexpr int plainScans = 100;

// Beyond plainScans, the most scans times megapixels decoded: the work of
// a decode grows with both, and this much takes a couple of seconds.
inline constexpr qint64 maxScanMegapixels = 2000;

// What a walk over the markers of a JPEG stream found.
struct Outline {
    int scans = 0;          // start-of-scan markers, counted up to one past the limit of the walk
    bool complete = false;  // the walk reached the end-of-image marker after them
    QSize size;             // the picture's size as its frame header declares it; empty when none was met
    qsizetype end = 0;      // where the walk ended: just past the end-of-image marker, or where it gave up
    bool progressive = false; // its frame is progressive: decoded from every coefficient, however many scans
    // The components the frame header declares, with their sampling factors.
    int components = 0;
    int horizontalSampling[4] = {};
    int verticalSampling[4] = {};
};

// The bytes a decoder keeps for the whole picture while it decodes a JPEG
// of several scans: every coefficient of every block, two bytes each, in
// whole sampling units as libjpeg sizes it. 0 for a sequential JPEG of one
// scan, which is decoded a band of rows at a time.
qint64 coefficientBytes(const Outline &outline);

// Pictures decoded one after another as parts of one thing (the pictures a
// PDF page draws, the strips of a TIFF page), whose decoding work is
// counted together: each JPEG of several scans adds its scans, and its scans
// times its megapixels. Past plainScans scans in all, the work may be no
// more than one picture's maxScanMegapixels, so that many pictures each
// within the limits cannot add up to minutes.
class Tally {
public:
    void add(const Outline &outline);
    // The rest of a sentence whose subject is the pictures counted so far
    // ("take 2000 scans over 3.92 megapixels together; …"); empty while
    // within the limit.
    QString limitPassed() const;

private:
    qint64 m_scans = 0;
    double m_scanMegapixels = 0;
    double m_megapixels = 0;
};

// Walks the markers of `bytes`, stopping once past `stopAfter` scans. Bytes
// between segments that are no marker are passed over, as decoders do; a
// stream that is not JPEG, or ends early, outlines what was walked.
Outline outline(QByteArrayView bytes, int stopAfter = maxScans);

// The start-of-scan markers of `bytes`; counting stops once past `stopAfter`.
int count(QByteArrayView bytes, int stopAfter = maxScans);

// Why a stream of this outline is refused, naming the limit it passes
// (maxScans, or maxScanMegapixels for its size); empty when it is within them.
QString refusal(const Outline &outline);

// The same reason as the rest of a sentence whose subject is the picture
// ("has more than 1000 scans; this program decodes at most 1000"), for
// callers that say which picture it is; empty when it is within the limits.
QString limitPassed(const Outline &outline);

// False, with `error` naming the limit, when `bytes` pass one of them.
bool withinLimit(QByteArrayView bytes, QString *error);

// The same for the file at `path`; a file that cannot be read passes (its
// decoder says what is wrong).
bool fileWithinLimit(const QString &path, QString *error);

// The outline of the file at `path` (an empty one when it cannot be read).
Outline outlineOfFile(const QString &path, int stopAfter = maxScans);

} // namespace JpegScans
