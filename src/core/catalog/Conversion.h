#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Direct, same-format or multi-stage conversion; raw values as in the catalog.
enum class ConversionKind { direct, same, multiStage };

QString rawValue(ConversionKind kind);
// Exactly "direct", "same" or "multi-stage"; none for any other text.
std::optional<ConversionKind> conversionKindFromRaw(const QString &raw);
// Every kind, in declaration order.
const QList<ConversionKind> &allConversionKinds();

// One catalog entry.
struct Conversion {
    QString id;
    QString source;
    QString target;
    QStringList route;  // every extension from source to target, both ends included
    ConversionKind kind = ConversionKind::direct;
    QString category;
    qint64 steps = 0;
    bool requiresMacApp = false;

    // The route upper-cased and joined with " → ".
    QString routeLabel() const;

    bool operator==(const Conversion &) const = default;
};

size_t qHash(const Conversion &conversion, size_t seed = 0);
