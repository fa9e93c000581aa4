#pragma once

#include "core/catalog/ConversionReadiness.h"
#include "views/kit/Theme.h"

#include <QString>

// The symbol and colour of a conversion's readiness badge (its text is the
// readiness label). The first rule that holds wins: unsupported, needs an
// engine, built in, ready.
namespace ReadinessBadge {

QString symbol(const ConversionReadiness &readiness);
Theme::Role color(const ConversionReadiness &readiness);

} // namespace ReadinessBadge
