#include "platform/images/QtReaderLimit.h"

#include "platform/images/ImageCodecs.h"

#include <QImageReader>

namespace QtReaderLimit {

void apply()
{
    // In megabytes, with room for the reader's own rows; set once, by
    // whichever thread reads first.
    static const bool set = [] {
        QImageReader::setAllocationLimit(int(ImageCodecs::maxPixels * 4 / (1024 * 1024)) + 64);
        return true;
    }();
    Q_UNUSED(set);
}

} // namespace QtReaderLimit
