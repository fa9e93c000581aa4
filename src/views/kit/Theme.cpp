/*
 * Defines the application's fonts, colours and palettes and installs them. The appearance-taking
 * color() is a table of light and dark values, in which several roles are derived from others by
 * opacity. palette() builds a QPalette from that table. The palette-taking color() reads the
 * appearance back from the palette's window colour and greys the accent in inactive windows. apply
 * picks an appearance, installs VelmoraStyle and sets the palette and body font on the
 * application.
 */
#include "views/kit/Theme.h"

#include "views/kit/ApplicationFontKeeper.h"
#include "views/kit/VelmoraStyle.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

namespace {

// Opaque by default; alpha runs 0...1.
QColor rgba(int r, int g, int b, qreal alpha = 1.0)
{
    QColor color(r, g, b);
    color.setAlphaF(float(alpha));
    return color;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// The accent of a window that is not the active one: a neutral grey.
QColor inactiveAccent(Theme::Appearance appearance)
{
    return appearance == Theme::Appearance::dark ? rgba(99, 99, 104) : rgba(142, 142, 147);
}

} // namespace

QString Theme::fontFamily() { return QStringLiteral("DejaVu Sans"); }

QString Theme::monospaceFamily() { return QStringLiteral("DejaVu Sans Mono"); }

int Theme::pixelSize(TextStyle style)
{
    switch (style) {
    case TextStyle::title: return 22;
    case TextStyle::title2: return 17;
    case TextStyle::title3: return 15;
    case TextStyle::headline: return 13;
    case TextStyle::body: return 13;
    case TextStyle::callout: return 12;
    case TextStyle::subheadline: return 11;
    case TextStyle::caption: return 11;
    case TextStyle::caption2: return 10;
    }
    // Reached only by a value outside the enum, which falls back to the body size.
    return 13;
}

QFont Theme::fontOfSize(int pixelSize, QFont::Weight weight)
{
    QFont font(fontFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont Theme::font(TextStyle style, std::optional<QFont::Weight> weight)
{
    // Only headline defaults to a weight other than Normal; an explicit weight replaces either
    // default.
    const QFont::Weight defaultWeight = style == TextStyle::headline ? QFont::DemiBold : QFont::Normal;
    return fontOfSize(pixelSize(style), weight.value_or(defaultWeight));
}

QFont Theme::monospaceFont(TextStyle style)
{
    // No weight is set, so monospace text has the font's default weight in every style.
    QFont font(monospaceFamily());
    font.setPixelSize(pixelSize(style));
    font.setStyleHint(QFont::Monospace);
    return font;
}

QColor Theme::color(Role role, Appearance appearance)
{
    const bool dark = appearance == Appearance::dark;
    switch (role) {
    case Role::accent: return dark ? rgba(10, 132, 255) : rgba(0, 112, 240);
    case Role::primaryText: return dark ? rgba(242, 242, 245) : rgba(29, 29, 31);
    case Role::secondaryText: return dark ? rgba(160, 160, 167) : rgba(104, 104, 110);
    case Role::tertiaryText: return dark ? rgba(118, 118, 124) : rgba(150, 150, 156);
    case Role::windowBackground: return dark ? rgba(42, 42, 44) : rgba(238, 238, 240);
    case Role::controlBackground: return dark ? rgba(30, 30, 32) : rgba(250, 250, 251);
    case Role::textBackground: return dark ? rgba(28, 28, 30) : rgba(255, 255, 255);
    case Role::separator: return dark ? rgba(255, 255, 255, 0.12) : rgba(0, 0, 0, 0.12);
    // Derived roles follow their base role's appearance: in dark mode the card stroke is (160,
    // 160, 167) at 18 % opacity.
    case Role::cardStroke: return withAlpha(color(Role::secondaryText, appearance), 0.18);
    case Role::faintFill: return withAlpha(color(Role::primaryText, appearance), 0.07);
    case Role::disabledFill: return withAlpha(color(Role::primaryText, appearance), 0.10);
    case Role::selectionFill: return withAlpha(color(Role::accent, appearance), dark ? 0.22 : 0.12);
    case Role::onAccent: return rgba(255, 255, 255);
    case Role::blue: return dark ? rgba(10, 132, 255) : rgba(0, 112, 240);
    case Role::purple: return dark ? rgba(191, 90, 242) : rgba(160, 64, 214);
    case Role::green: return dark ? rgba(50, 215, 75) : rgba(30, 150, 58);
    case Role::indigo: return dark ? rgba(124, 122, 255) : rgba(88, 86, 214);
    case Role::teal: return dark ? rgba(64, 200, 224) : rgba(22, 140, 162);
    case Role::orange: return dark ? rgba(255, 159, 10) : rgba(214, 112, 0);
    case Role::red: return dark ? rgba(255, 69, 58) : rgba(215, 48, 40);
    }
    // Only a value outside the enum gets here, and the returned QColor is invalid.
    return {};
}

QColor Theme::color(Role role, const QPalette &palette)
{
    const Appearance appearance = appearanceOf(palette);
    // The grey applies only when the current group is Inactive and the inactive Highlight differs
    // from the active one. Palettes from palette() always differ there. alwaysActive makes them
    // equal, so windows drawn with it keep their accent.
    if (palette.currentColorGroup() == QPalette::Inactive &&
        palette.color(QPalette::Inactive, QPalette::Highlight) != palette.color(QPalette::Active, QPalette::Highlight)) {
        const QColor grey = inactiveAccent(appearance);
        if (role == Role::accent)
            return grey;
        if (role == Role::selectionFill)
            return withAlpha(grey, appearance == Appearance::dark ? 0.45 : 0.35);
    }
    return color(role, appearance);
}

QPalette Theme::rowPalette(QPalette palette, bool windowActive)
{
    // Only Active is swapped; a Disabled current group stays as it is.
    if (!windowActive && palette.currentColorGroup() == QPalette::Active)
        palette.setCurrentColorGroup(QPalette::Inactive);
    return palette;
}

QColor Theme::color(Role role, const QWidget *widget)
{
    // A null widget falls back to the application palette.
    return color(role, widget ? widget->palette() : QGuiApplication::palette());
}

Theme::Appearance Theme::appearanceOf(const QPalette &palette)
{
    // The Active window colour decides by its HSL lightness, (max + min) / 2. So (42, 42, 44)
    // gives 43, which is dark, and (238, 238, 240) gives 239, which is light.
    return palette.color(QPalette::Active, QPalette::Window).lightness() < 128 ? Appearance::dark : Appearance::light;
}

// apply evaluates this before it sets its own palette; a later call reads the application's
// palette as it then stands.
Theme::Appearance Theme::platformAppearance()
{
    // The palette the platform theme gave the application before ours.
    return appearanceOf(QGuiApplication::palette());
}

QPalette Theme::palette(Appearance appearance)
{
    const bool dark = appearance == Appearance::dark;
    const QColor window = color(Role::windowBackground, appearance);
    const QColor text = color(Role::primaryText, appearance);
    const QColor base = color(Role::textBackground, appearance);
    const QColor button = dark ? rgba(58, 58, 62) : rgba(252, 252, 253);
    const QColor secondary = color(Role::secondaryText, appearance);
    const QColor tertiary = color(Role::tertiaryText, appearance);
    const QColor accent = color(Role::accent, appearance);

    QPalette p;
    // All three groups share one set of colours, with two exceptions. Disabled text turns
    // tertiary. Highlight is the accent when active, grey when inactive, and the secondary text
    // colour when disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, disabled ? tertiary : text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, dark ? rgba(36, 36, 38) : rgba(245, 245, 247));
        p.setColor(group, QPalette::Text, disabled ? tertiary : text);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, disabled ? tertiary : text);
        p.setColor(group, QPalette::BrightText, rgba(255, 255, 255));
        p.setColor(group, QPalette::PlaceholderText, tertiary);
        p.setColor(group, QPalette::ToolTipBase, dark ? rgba(60, 60, 64) : rgba(255, 255, 240));
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Light, dark ? rgba(80, 80, 84) : rgba(255, 255, 255));
        p.setColor(group, QPalette::Midlight, dark ? rgba(66, 66, 70) : rgba(228, 228, 230));
        p.setColor(group, QPalette::Mid, dark ? rgba(50, 50, 54) : rgba(196, 196, 200));
        p.setColor(group, QPalette::Dark, dark ? rgba(20, 20, 22) : rgba(160, 160, 165));
        p.setColor(group, QPalette::Shadow, rgba(0, 0, 0));
        const bool inactive = group == QPalette::Inactive;
        p.setColor(group, QPalette::Highlight, disabled ? secondary : inactive ? inactiveAccent(appearance) : accent);
        p.setColor(group, QPalette::HighlightedText, rgba(255, 255, 255));
        p.setColor(group, QPalette::Link, accent);
        p.setColor(group, QPalette::LinkVisited, accent);
    }
    return p;
}

QPalette Theme::alwaysActive(QPalette palette)
{
    // Every role's Inactive brush becomes its Active brush, so the inactive test in Theme::color
    // sees equal highlights and never greys.
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto colorRole = QPalette::ColorRole(role);
        if (colorRole == QPalette::NoRole)
            continue;
        palette.setBrush(QPalette::Inactive, colorRole, palette.brush(QPalette::Active, colorRole));
    }
    return palette;
}

void Theme::apply(QApplication &application, std::optional<Appearance> appearance)
{
    // value_or evaluates platformAppearance even when an appearance is passed, and it does so
    // before the palette below replaces the application's.
    const Appearance chosen = appearance.value_or(platformAppearance());
    // The style is created only when the application is not already using VelmoraStyle, so
    // repeated calls keep a single instance.
    if (!qobject_cast<VelmoraStyle *>(application.style()))
        application.setStyle(new VelmoraStyle);
    application.setPalette(palette(chosen));
    ApplicationFontKeeper::keep(application, font(TextStyle::body));
}
