#pragma once

#include <QString>

// Provenance and counts of a catalog, carried as decoded.
struct CatalogMetadata {
    QString sourceURL;
    QString sourceChunkURL;
    QString extractedAt;
    qint64 advertisedTotal = 0;
    qint64 recordCount = 0;
    qint64 directRecords = 0;
    qint64 multiStageRecords = 0;
    qint64 uniquePairCount = 0;

    bool operator==(const CatalogMetadata &) const = default;
};
