/*
 * Maps a conversion's readiness to a badge symbol name and a theme colour role. Both functions
 * test the same fields in the same order, so a badge's symbol and colour always describe the same
 * state.
 */
#include "views/shared/ReadinessBadge.h"

namespace ReadinessBadge {

QString symbol(const ConversionReadiness &readiness)
{
    if (readiness.unsupportedStepCount >= 1)
        return QStringLiteral("nosign");
    if (readiness.missingToolCount >= 1)
        return QStringLiteral("shippingbox");
    if (readiness.builtIn)
        return QStringLiteral("apple.logo");
    return QStringLiteral("checkmark.circle.fill");
}

// Keep these branches in step with symbol(): reordering only one of them would pair one state's
// symbol with another state's colour.
Theme::Role color(const ConversionReadiness &readiness)
{
    if (readiness.unsupportedStepCount >= 1)
        return Theme::Role::secondaryText;
    if (readiness.missingToolCount >= 1)
        return Theme::Role::orange;
    if (readiness.builtIn)
        return Theme::Role::teal;
    return Theme::Role::green;
}

} // namespace ReadinessBadge
