#pragma once

#include <QString>

// The JPEG data of a TIFF page's strips or tiles, looked at before libtiff
// decodes them. libtiff hands each strip to libjpeg with no hook of ours in
// between, so the checks come first, from the bytes: each strip's scans
// within JpegScans' limits, the page's strips together within one picture's
// decoding work (JpegScans::Tally), and a strip of several scans, whose
// decoder keeps all of its coefficients, within the memory budget beside the
// whole page that Qt's reader holds.
namespace TiffJpegStrips {

// Why page `index` (from 0) of the TIFF file at `path` is refused, as a
// sentence naming the limit; empty when it is within them, when its data is
// not JPEG, or when libtiff cannot read the page (its decoder then says why).
QString refusal(const QString &path, int index, qint64 maxPixels);

} // namespace TiffJpegStrips
