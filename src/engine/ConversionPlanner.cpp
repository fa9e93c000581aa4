/*
 * Decides whether a conversion needs work. sameFormat treats identical names and the listed short
 * and long extension pairs as one format, in either order. plan answers a plain copy step when the
 * two formats match that way and no plan otherwise, whatever tools are installed.
 */
#include "engine/ConversionEngine.h"
#include "engine/FormatSets.h"

namespace ConversionEngine {

bool sameFormat(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    // The comparison is exact and case-sensitive: "JPG" does not match "jpeg", and pairs do not
    // chain.
    static const QList<QPair<QString, QString>> aliases = {
        {QStringLiteral("jpg"), QStringLiteral("jpeg")}, {QStringLiteral("tif"), QStringLiteral("tiff")},
        {QStringLiteral("htm"), QStringLiteral("html")}, {QStringLiteral("aif"), QStringLiteral("aiff")},
        {QStringLiteral("md"), QStringLiteral("markdown")}, {QStringLiteral("mpg"), QStringLiteral("mpeg")},
    };
    for (const auto &pair : aliases)
        if ((pair.first == a && pair.second == b) || (pair.first == b && pair.second == a))
            return true;
    return false;
}

// Placeholder until the route planner lands.
std::optional<StepPlan> plan(const QString &from, const QString &to, const QSet<QString> &installedTools)
{
    Q_UNUSED(installedTools);
    if (sameFormat(from, to))
        return StepPlan(StepRunner::simple(StepRunner::Kind::copy), {});
    return std::nullopt;
}

} // namespace ConversionEngine
