#pragma once

#include <QString>

// Whether one conversion can run now, and what it lacks.
struct ConversionReadiness {
    bool isReady = false;
    qint64 missingToolCount = 0;
    qint64 unsupportedStepCount = 0;
    bool builtIn = false;  // runs with the system tools alone

    // "Unsupported", "Built-in", "Ready", "Needs 1 engine" or "Needs N engines".
    QString label() const;

    bool operator==(const ConversionReadiness &) const = default;
};

size_t qHash(const ConversionReadiness &readiness, size_t seed = 0);
