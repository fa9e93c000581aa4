#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QTextDocument;

// The pictures a QTextDocument holds, as the document writers embed them.
class DocumentImages
{
public:
    // The image resource called `name`, decoded from bytes where the document
    // keeps it that way; null when the document has no such image.
    static QImage find(const QTextDocument &doc, const QString &name);
    static QByteArray png(const QImage &image);
};
