#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// The static tables of file-name extensions (lower case, no dot) shared by the
// planner and the converters. Each is built once, on first use, thread-safely.
namespace FormatSets {

struct AfconvertFormat {
    QString fileType;
    QString dataFormat;
};

const QSet<QString> &audio();
const QSet<QString> &video();
const QSet<QString> &image();
const QSet<QString> &email();
const QSet<QString> &comic();
const QSet<QString> &stillImages();
const QSet<QString> &comicPageImages();
const QSet<QString> &sipsReadable();
const QSet<QString> &sipsWritable();
const QSet<QString> &cameraRaw();
const QSet<QString> &magickUnreadable();
const QSet<QString> &magickUnwritable();
const QSet<QString> &webEmbeddableImages();
const QSet<QString> &afconvertReadable();
const QSet<QString> &avconvertReadable();
const QSet<QString> &avconvertWritable();
const QSet<QString> &videoFrameReadable();
const QSet<QString> &videoFrameWritable();
const QSet<QString> &textutilReadable();
const QSet<QString> &textutilWritable();
const QSet<QString> &renderPDFReadable();
const QSet<QString> &wordInputs();
const QSet<QString> &wordOutputs();
const QSet<QString> &sheetFormats();
const QSet<QString> &sheetOutputs();
const QSet<QString> &slideFormats();
const QSet<QString> &slideOutputs();
const QSet<QString> &officeInputs();
const QSet<QString> &pandocEmbedTargets();

const QHash<QString, AfconvertFormat> &afconvertWritable();
const QHash<QString, QString> &pandocReaders();
const QHash<QString, QString> &pandocWriters();
const QHash<QString, QString> &knownFailingPairs();

} // namespace FormatSets
