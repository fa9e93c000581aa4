/*
 * Returns the first result that works: a plain raster decode, then, only for a document that
 * declares SVG, the drawing confined first; otherwise a null image.
 */
#include "ImageLoader.h"

#include "platform/images/EmbeddedPicture.h"
#include "platform/images/SvgConfinement.h"

QImage ImageLoader::fromData(const QByteArray &bytes, const QString &declaredType, QSize shownAt)
{
    if (const std::optional<QImage> raster = EmbeddedPicture::decodeRaster(bytes, shownAt))
        return *raster;
    if (!SvgConfinement::declaresSvg(declaredType))
        return {};
    const std::optional<QByteArray> drawing = SvgConfinement::confine(bytes);
    return drawing ? EmbeddedPicture::decode(*drawing, "svg") : QImage();
}
