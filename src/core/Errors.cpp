/*
 * Builds POSIX errors from their system wording and turns any caught exception into the message
 * shown to the user.
 */
#include "core/Errors.h"

#include "core/ConversionFailure.h"

#include <cstring>

PlatformError PlatformError::posix(int code)
{
    return PlatformError(QString::fromLocal8Bit(std::strerror(code)), code);
}

QString errorMessage(const std::exception &error)
{
    // Known types are checked first; any other exception falls back to its what() text.
    if (auto failure = dynamic_cast<const ConversionFailure *>(&error))
        return failure->errorDescription();
    if (auto platform = dynamic_cast<const PlatformError *>(&error))
        return platform->message();
    return QString::fromUtf8(error.what());
}
