#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What an engine's sandbox holds beyond the layout every engine gets, by
// engine: the same for its conversions and for Engine Setup's test start, so
// that an engine shown healthy starts as its conversions start it.
namespace EngineSandboxNeeds {

// Whether the engine's runs start in the sandbox whenever bubblewrap makes
// one (pandoc, ffmpeg, LibreOffice, ImageMagick, unar, msgconvert).
bool runsInSandbox(const QString &toolID);

// Folders where the system keeps the engine's own settings (ImageMagick's
// security policy under /etc), shown read-only where they exist.
QStringList systemSettings(const QString &toolID);

// Whether the engine gets an account of its own to look itself up in
// (GNUstep's programs, lsar and unar, stop without one).
bool needsOwnAccount(const QString &toolID);

// That account as the sandbox's /etc/passwd shows it: the user the engine
// runs as, named "velmora", its home `home`.
QByteArray ownAccountEntry(const QString &home);

} // namespace EngineSandboxNeeds
