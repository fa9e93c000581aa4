/*
 * Answers, per tool id, what a sandboxed run of that engine adds to the common layout:
 * confinement, read-only system settings folders, and a passwd line for the engine's own account.
 */
#include "core/EngineSandboxNeeds.h"

#include <unistd.h>

namespace EngineSandboxNeeds {

bool runsInSandbox(const QString &toolID)
{
    static const QStringList confined = {"pandoc", "ffmpeg", "soffice", "magick", "unar", "msgconvert"};
    return confined.contains(toolID);
}

QStringList systemSettings(const QString &toolID)
{
    if (toolID == QLatin1String("magick"))
        return {QStringLiteral("/etc/ImageMagick-6"), QStringLiteral("/etc/ImageMagick-7")};
    return {};
}

bool needsOwnAccount(const QString &toolID)
{
    return toolID == QLatin1String("unar") || toolID == QLatin1String("lsar");
}

QByteArray ownAccountEntry(const QString &home)
{
    // The line uses the real user and group ids of this process, so the engine finds its own user
    // in the sandbox's passwd.
    return QStringLiteral("velmora:x:%1:%2::%3:/bin/sh\n").arg(::getuid()).arg(::getgid()).arg(home).toUtf8();
}

} // namespace EngineSandboxNeeds
