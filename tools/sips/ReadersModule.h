#pragma once

#include <QImage>
#include <QString>

// sips's PDF page and camera RAW readers live in a module of their own
// (lib/velmora/velmora-sips-readers.so), loaded only when sips meets such a
// file: the libraries behind them would otherwise be bound at every start.
// The module's one entry, velmoraSipsReaders(), returns this table.
struct SipsReadersTable {
    QImage (*readPdfFirstPage)(const QString &path, qint64 maxPixels, QString *error, QString *note);
    QImage (*readCameraRaw)(const QString &path, qint64 maxPixels, QString *error);
};

inline constexpr char sipsReadersEntry[] = "velmoraSipsReaders";
