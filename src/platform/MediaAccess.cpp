/*
 * Every media call fails. duration and stillFrame give no value, the two transcoders return false,
 * and each sets the same not-available message when an error pointer is passed.
 */
#include "platform/MediaAccess.h"

namespace MediaAccess {

std::optional<double> duration(const QString &, QString *error)
{
    if (error)
        *error = QStringLiteral("Not available yet.");
    return std::nullopt;
}

QImage stillFrame(const QString &, double, QString *error)
{
    if (error)
        *error = QStringLiteral("Not available yet.");
    return {};
}

bool transcodeAudio(const QString &, const QString &, const AudioEncoding &, QString *error)
{
    if (error)
        *error = QStringLiteral("Not available yet.");
    return false;
}

bool transcodeMovie(const QString &, const QString &, const QString &, QString *error)
{
    if (error)
        *error = QStringLiteral("Not available yet.");
    return false;
}

} // namespace MediaAccess
