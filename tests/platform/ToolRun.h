#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Running the stand-in tools and the independent readers in tests.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Path of a stand-in tool in the build's helper folder.
QString helperTool(const QString &name);
// Runs a program with arguments (no shell) and waits for it.
ToolRun runProgram(const QString &program, const QStringList &arguments);
// Names in `dir` other than `keep`: leftovers such as partial outputs.
QStringList strayFiles(const QString &dir, const QStringList &keep);
// A minimal uncompressed Bayer (RGGB) DNG (LibRaw wants 22 pixels a side at least) of `width` × `height` pixels,
// a horizontal red-to-blue ramp.
bool writeTinyDng(const QString &path, int width, int height);
// A PNG whose header declares `width` × `height` pixels (data is a stub).
bool writePngHeaderOnly(const QString &path, quint32 width, quint32 height);
