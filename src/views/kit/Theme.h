#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <optional>

class QApplication;
class QWidget;

// The look of every window: Fusion with a light or a dark palette, a dozen
// colour roles on top of it and the fonts of the text styles.
//
// The appearance is never stored: it is read back from a palette (its window
// colour), so painted widgets ask at paint time with their own palette and
// follow a palette change without further bookkeeping.
class Theme final {
public:
    enum class Appearance { light, dark };

    enum class Role {
        accent,
        primaryText,
        secondaryText,
        tertiaryText,
        windowBackground,   // panes on the window background
        controlBackground,  // the sidebar
        textBackground,     // cards, lists, fields
        separator,
        cardStroke,         // secondary at 18 % opacity
        faintFill,          // primary at 7 % opacity: badge capsules, icon wells
        disabledFill,       // primary at 10 % opacity: a disabled primary button
        selectionFill,      // accent at 12 % opacity: the selected sidebar row
        onAccent,           // text and icons drawn on the accent colour
        // hues
        blue,
        purple,
        green,
        indigo,
        teal,
        orange,
        red,
    };

    // Text styles, largest first. Sizes are pixels, so a size given in points
    // for the desktop it was designed on maps 1:1.
    enum class TextStyle { title, title2, title3, headline, body, callout, subheadline, caption, caption2 };

    // The family of every text; its digits have equal widths.
    static QString fontFamily();
    static QString monospaceFamily();

    static QFont font(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
    static QFont monospaceFont(TextStyle style);
    static QFont fontOfSize(int pixelSize, QFont::Weight weight = QFont::Normal);
    static int pixelSize(TextStyle style);

    static QPalette palette(Appearance appearance);
    // `palette` with its inactive colours replaced by the active ones: every
    // window draws as the active one (for the screenshot pictures).
    static QPalette alwaysActive(QPalette palette);
    static Appearance appearanceOf(const QPalette &palette);
    static bool isDark(const QPalette &palette) { return appearanceOf(palette) == Appearance::dark; }
    // The appearance the desktop asks for, judged from the platform's palette.
    static Appearance platformAppearance();

    static QColor color(Role role, Appearance appearance);
    // A role as the palette's current group shows it: in a window that is not
    // the active one the accent (and what is drawn with it) turns grey.
    static QColor color(Role role, const QPalette &palette);
    // An item view's palette for painting a row: item views paint with the
    // active group, so a row in a window that is not the active one takes the
    // inactive group here.
    static QPalette rowPalette(QPalette palette, bool windowActive);
    static QColor color(Role role, const QWidget *widget);

    // Fusion (with VelmoraStyle's touches), the palette of `appearance` (the
    // platform's when none) and the body font, for the whole application;
    // the font stays when a platform theme sets its own.
    static void apply(QApplication &application, std::optional<Appearance> appearance = std::nullopt);
};
