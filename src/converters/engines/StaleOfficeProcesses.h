#pragma once

#include <QByteArray>
#include <QList>

#include <sys/types.h>

// LibreOffice processes of this user still running on Velmora's private
// profile although no conversion of ours is using it: left behind when a
// Velmora process died while soffice worked (soffice.bin is a grandchild and
// does not die with us). A new soffice on the same profile would hand its work
// to such an instance and hang, so they are ended before the next run, while
// the profile's lock shows that nobody else is using it.
namespace StaleOfficeProcesses {

// This user's processes, other than this one, with `argument` among their
// command-line arguments.
QList<pid_t> find(const QByteArray &argument);

// Kills each process that find() lists and waits until they are gone (a few
// seconds at most). Returns how many there were.
qsizetype endAll(const QByteArray &argument);

} // namespace StaleOfficeProcesses
