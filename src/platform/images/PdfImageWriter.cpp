#include "platform/images/PdfImageWriter.h"

#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

bool PdfImageWriter::write(const QImage &image, QIODevice *device, QString *error)
{
    // PDF pages are limited to 14400 points per side: larger pictures get a
    // page scaled down to fit, at the same aspect ratio.
    QSizeF page(image.width(), image.height());
    if (page.width() > 14400 || page.height() > 14400)
        page.scale(14400, 14400, Qt::KeepAspectRatio);
    QPdfWriter writer(device);
    writer.setCreator(QStringLiteral("Velmora"));
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(page, QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error)
            *error = QStringLiteral("The PDF page could not be started.");
        return false;
    }
    painter.drawImage(QRectF(QPointF(0, 0), page), image);
    if (!painter.end()) {
        if (error)
            *error = QStringLiteral("The PDF page could not be finished.");
        return false;
    }
    return true;
}
