#pragma once

#include "core/catalog/ConversionCategory.h"
#include "views/kit/Theme.h"

#include <QString>

// The symbol, colour and title of each category, shared by the sidebar, the
// browser rows and the coverage report.
namespace CategoryPresentation {

QString symbolName(ConversionCategory category);
Theme::Role color(ConversionCategory category);
QString title(ConversionCategory category);

} // namespace CategoryPresentation
