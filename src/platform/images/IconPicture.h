#pragma once

#include <QImage>

// One square icon picture: the source scaled to fit `side` pixels with its
// aspect ratio kept, centred on a transparent canvas (small sources are
// scaled up the same way). High-quality interpolation.
class IconPicture {
public:
    static QImage draw(const QImage &source, int side);
};
