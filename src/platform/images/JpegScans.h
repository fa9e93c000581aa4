#pragma once

#include <QByteArrayView>
#include <QString>

// How many scans a JPEG stream holds, counted by walking its markers without
// decoding anything. A progressive JPEG is decoded once per scan over the
// whole picture, so a small file of thousands of empty scans would cost
// minutes; every path that decodes JPEG (our own decoder, Qt's, the stand-in
// tools) asks this first.
namespace JpegScans {

// More scans than any encoder writes (progressive files hold about ten).
inline constexpr int maxScans = 1000;

// The start-of-scan markers of `bytes`; counting stops once past `stopAfter`.
// A stream that is not JPEG, or ends early, counts what was walked.
int count(QByteArrayView bytes, int stopAfter = maxScans);

// False, with `error` naming the limit, when `bytes` hold more than maxScans scans.
bool withinLimit(QByteArrayView bytes, QString *error);

// The same for the file at `path`; a file that cannot be read passes (its
// decoder says what is wrong).
bool fileWithinLimit(const QString &path, QString *error);

} // namespace JpegScans
