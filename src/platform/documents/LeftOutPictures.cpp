#include "platform/documents/LeftOutPictures.h"

#include <QVariant>

namespace LeftOutPictures {

namespace {

constexpr const char *property = "velmoraLeftOutPictures";

} // namespace

void add(QTextDocument &document, const QString &name)
{
    document.setProperty(property, of(document) << name);
}

QStringList of(const QTextDocument &document)
{
    return document.property(property).toStringList();
}

} // namespace LeftOutPictures
