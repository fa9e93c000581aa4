/*
 * Maps conversion kinds to and from the catalog's raw texts, builds a conversion's route label and
 * hashes conversions.
 */
#include "core/catalog/Conversion.h"

#include <QHash>

QString rawValue(ConversionKind kind)
{
    switch (kind) {
    case ConversionKind::direct: return QStringLiteral("direct");
    case ConversionKind::same: return QStringLiteral("same");
    case ConversionKind::multiStage: return QStringLiteral("multi-stage");
    }
    return {};
}

std::optional<ConversionKind> conversionKindFromRaw(const QString &raw)
{
    if (raw == QLatin1String("direct")) return ConversionKind::direct;
    if (raw == QLatin1String("same")) return ConversionKind::same;
    if (raw == QLatin1String("multi-stage")) return ConversionKind::multiStage;
    return std::nullopt;
}

const QList<ConversionKind> &allConversionKinds()
{
    static const QList<ConversionKind> kinds = {ConversionKind::direct, ConversionKind::same, ConversionKind::multiStage};
    return kinds;
}

QString Conversion::routeLabel() const
{
    QStringList upper;
    upper.reserve(route.size());
    for (const QString &ext : route)
        upper.append(ext.toUpper());
    // For example, route [mp4, gif] gives "MP4 → GIF", and an empty route gives the empty text.
    return upper.join(QStringLiteral(" → "));
}

size_t qHash(const Conversion &c, size_t seed)
{
    // The kind enters the hash as its raw text. All eight fields are hashed, matching the
    // defaulted equality.
    return qHashMulti(seed, c.id, c.source, c.target, c.route, rawValue(c.kind), c.category, c.steps, c.requiresMacApp);
}
