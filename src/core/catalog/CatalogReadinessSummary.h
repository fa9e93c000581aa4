#pragma once

#include <QtGlobal>

// Readiness counts over a list of conversions; total = ready + missingEngine
// + unsupported, and builtIn counts the ready ones that need no engine.
struct CatalogReadinessSummary {
    qint64 total = 0;
    qint64 ready = 0;
    qint64 missingEngine = 0;
    qint64 unsupported = 0;
    qint64 builtIn = 0;

    bool operator==(const CatalogReadinessSummary &) const = default;
};

size_t qHash(const CatalogReadinessSummary &summary, size_t seed = 0);
