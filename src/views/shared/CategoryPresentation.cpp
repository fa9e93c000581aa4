/*
 * Maps each conversion category to a symbol name, a colour role and a title. Each function has one
 * switch with a case for every category, and a trailing fallback that returns the value used for
 * `all`. The colour is a Theme role, not a colour, so the caller resolves it against a palette.
 */
#include "views/shared/CategoryPresentation.h"

namespace CategoryPresentation {

QString symbolName(ConversionCategory category)
{
    switch (category) {
    case ConversionCategory::all: return QStringLiteral("square.grid.2x2");
    case ConversionCategory::audio: return QStringLiteral("waveform");
    case ConversionCategory::video: return QStringLiteral("film");
    case ConversionCategory::image: return QStringLiteral("photo");
    case ConversionCategory::document: return QStringLiteral("doc.text");
    case ConversionCategory::email: return QStringLiteral("envelope");
    case ConversionCategory::comic: return QStringLiteral("book.closed");
    }
    // Every category shown is handled above. Only a value outside them, such as an integer cast to
    // the enum, reaches this line, and it is drawn like `all`.
    return QStringLiteral("square.grid.2x2");
}

Theme::Role color(ConversionCategory category)
{
    switch (category) {
    case ConversionCategory::all: return Theme::Role::accent;
    case ConversionCategory::audio: return Theme::Role::blue;
    case ConversionCategory::video: return Theme::Role::purple;
    case ConversionCategory::image: return Theme::Role::green;
    case ConversionCategory::document: return Theme::Role::indigo;
    case ConversionCategory::email: return Theme::Role::teal;
    case ConversionCategory::comic: return Theme::Role::orange;
    }
    // As in symbolName, a value outside the enumerators gets the colour role used for `all`.
    return Theme::Role::accent;
}

QString title(ConversionCategory category)
{
    switch (category) {
    case ConversionCategory::all: return QStringLiteral("All");
    case ConversionCategory::audio: return QStringLiteral("Audio");
    case ConversionCategory::video: return QStringLiteral("Video");
    case ConversionCategory::image: return QStringLiteral("Image");
    case ConversionCategory::document: return QStringLiteral("Document");
    case ConversionCategory::email: return QStringLiteral("Email");
    case ConversionCategory::comic: return QStringLiteral("Comic");
    }
    // An unknown value shows the title "All", matching the symbol and colour fallbacks.
    return QStringLiteral("All");
}

} // namespace CategoryPresentation
