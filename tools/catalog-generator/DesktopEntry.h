#pragma once

#include "core/catalog/ConversionCatalog.h"

#include <QByteArray>
#include <QStringList>

// The desktop's launcher entry (velmora.desktop), written from the catalog so
// that "Open With" offers Velmora for exactly the formats it converts from.
class DesktopEntry {
public:
    // The MIME types of every source format of the catalog, sorted: each
    // source extension's glob matches in the shared MIME database, kept when
    // their media type fits the format's categories (so ".ts" claims MPEG
    // transport streams, not translation files).
    // The MIME types of every source format of the catalog, sorted: the
    // glob matches of each source extension in the shared MIME database, of
    // the first media type that fits the format's category (so ".ts" claims
    // MPEG transport streams, not translation files, and ".dot" a Word
    // template, not a Graphviz graph).
    static QStringList sourceMimeTypes(const ConversionCatalog &catalog);

    // The whole file.
    static QByteArray text(const ConversionCatalog &catalog);
};
