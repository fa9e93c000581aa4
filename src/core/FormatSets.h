#pragma once

#include "core/ExtensionSet.h"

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

const ExtensionSet &audio();
const ExtensionSet &video();
const ExtensionSet &image();
const ExtensionSet &email();
const ExtensionSet &comic();
const ExtensionSet &stillImages();
const ExtensionSet &comicPageImages();
const ExtensionSet &sipsReadable();
const ExtensionSet &sipsWritable();
const ExtensionSet &cameraRaw();
// Linux: formats the distribution's ImageMagick cannot convert properly; part
// of both magick tables below.
const ExtensionSet &magickRefusedHere();
const ExtensionSet &magickUnreadable();
const ExtensionSet &magickUnwritable();
const ExtensionSet &webEmbeddableImages();
const ExtensionSet &afconvertReadable();
const ExtensionSet &avconvertReadable();
const ExtensionSet &avconvertWritable();
const ExtensionSet &videoFrameReadable();
const ExtensionSet &videoFrameWritable();
const ExtensionSet &textutilReadable();
const ExtensionSet &textutilWritable();
const ExtensionSet &renderPDFReadable();
const ExtensionSet &wordInputs();
const ExtensionSet &wordOutputs();
const ExtensionSet &sheetFormats();
const ExtensionSet &sheetOutputs();
const ExtensionSet &slideFormats();
const ExtensionSet &slideOutputs();
const ExtensionSet &officeInputs();
const ExtensionSet &pandocEmbedTargets();

const QHash<QString, AfconvertFormat> &afconvertWritable();
const QHash<QString, QString> &pandocReaders();
const QHash<QString, QString> &pandocWriters();
// The keys of the two tables above, for membership tests.
const ExtensionSet &pandocReadable();
const ExtensionSet &pandocWritable();
const QHash<QString, QString> &knownFailingPairs();

} // namespace FormatSets
