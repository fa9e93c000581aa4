#pragma once

#include <QByteArrayView>
#include <QString>

// How many scans a JPEG stream holds and whether it reaches its end, found
// by walking its markers without decoding anything. A progressive JPEG is
// decoded once per scan over the whole picture, so a small file of thousands
// of empty scans would cost minutes; every path that decodes JPEG (our own
// decoder, Qt's, the stand-in tools) asks this first.
namespace JpegScans {

// More scans than any encoder writes (progressive files hold about ten).
inline constexpr int maxScans = 1000;

// What a walk over the markers of a JPEG stream found.
struct Outline {
    int scans = 0;          // start-of-scan markers, counted up to one past the limit of the walk
    bool complete = false;  // the walk reached the end-of-image marker after them
};

// Walks the markers of `bytes`, stopping once past `stopAfter` scans. Bytes
// between segments that are no marker are passed over, as decoders do; a
// stream that is not JPEG, or ends early, outlines what was walked.
Outline outline(QByteArrayView bytes, int stopAfter = maxScans);

// The start-of-scan markers of `bytes`; counting stops once past `stopAfter`.
int count(QByteArrayView bytes, int stopAfter = maxScans);

// Why a stream of more than maxScans scans is refused, naming the limit.
QString refusal();

// False, with `error` naming the limit, when `bytes` hold more than maxScans scans.
bool withinLimit(QByteArrayView bytes, QString *error);

// The same for the file at `path`; a file that cannot be read passes (its
// decoder says what is wrong).
bool fileWithinLimit(const QString &path, QString *error);

// The outline of the file at `path` (an empty one when it cannot be read).
Outline outlineOfFile(const QString &path, int stopAfter = maxScans);

} // namespace JpegScans
