/*
 * Reads the bundled Lua filter's source from the Qt resource system on each call.
 */
#include "converters/engines/PandocTextFilter.h"

#include "core/Errors.h"

#include <QFile>

namespace PandocTextFilter {

QByteArray filter()
{
    QFile filter(QStringLiteral(":/pandoc/text-filter.lua"));
    // A resource that fails to open ends the call with PlatformError.
    if (!filter.open(QIODevice::ReadOnly))
        throw PlatformError(QStringLiteral("Velmora’s pandoc filter could not be read: %1").arg(filter.errorString()));
    return filter.readAll();
}

} // namespace PandocTextFilter
