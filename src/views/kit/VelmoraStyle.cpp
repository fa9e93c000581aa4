/*
 * Adjusts Fusion through a proxy style. Scroll bars become arrowless tracks with a slim rounded
 * handle, and push buttons and check boxes are drawn rounded in theme colours. Focus rings appear
 * only after keyboard focus has moved. Focused push buttons outside dialogs answer Return. Hit
 * testing and painting both use the geometry from subControlRect, so the drawn handle and the
 * clickable one share one rectangle. polish installs the style as an event filter on each push
 * button, and unpolish removes it.
 */
#include "views/kit/VelmoraStyle.h"

#include "views/kit/IconCache.h"
#include "views/kit/Theme.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QWidget>

namespace {
// The thickness of every scroll bar in pixels; the handle drawn in drawComplexControl takes 5 or 7
// px of it.
constexpr int scrollBarExtent = 10;
}

// Every request not handled here falls through to this Fusion instance, which QProxyStyle takes
// ownership of.
VelmoraStyle::VelmoraStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int VelmoraStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent: return scrollBarExtent;
    case PM_ScrollBarSliderMin: return 24;
    case PM_ButtonMargin: return 10;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QIcon VelmoraStyle::standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const
{
    // Every menu bar and tool bar asks for its overflow button's chevron when
    // it is made. Fusion reads it from a picture file without naming its
    // format, which loads every image plugin installed on the way to the
    // first picture; ours is drawn.
    if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton) {
        // Colours come from the option's palette, else the widget's, else a default palette.
        // Active and disabled button text give the normal and disabled tints.
        const QPalette palette = option ? option->palette : widget ? widget->palette() : QPalette();
        const bool across = icon == SP_ToolBarHorizontalExtensionButton;
        return IconCache::icon(across ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"),
                               palette.color(QPalette::Active, QPalette::ButtonText),
                               palette.color(QPalette::Disabled, QPalette::ButtonText), 12);
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

int VelmoraStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                            QStyleHintReturn *returnData) const
{
    // Clicking the track jumps there, as on the desktop this look comes from.
    if (hint == SH_ScrollBar_LeftClickAbsolutePosition)
        return true;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QRect VelmoraStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl subControl,
                                   const QWidget *widget) const
{
    if (control != CC_ScrollBar)
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (!bar)
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    const QRect track = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? track.width() : track.height();
    switch (subControl) {
    case SC_ScrollBarAddLine:
    // There are no arrow buttons: their rectangles are empty, so the slider and the two pages
    // share the whole track.
    case SC_ScrollBarSubLine: return {};
    case SC_ScrollBarGroove: return track;
    case SC_ScrollBarSlider:
    case SC_ScrollBarAddPage:
    case SC_ScrollBarSubPage: {
        const int range = bar->maximum - bar->minimum;
        int sliderLength = length;
        if (range > 0) {
            // The slider takes the same share of the track as the page takes of the content. The
            // product is computed in 64 bits so pageStep × length cannot overflow, then bounded to
            // 24 px...length. For range 0...900, pageStep 100 and length 200 px, this gives 100 ×
            // 200 / 1000 = 20, raised to 24. With no range the slider fills the track.
            sliderLength = int(qint64(bar->pageStep) * length / (range + bar->pageStep));
            sliderLength = qBound(pixelMetric(PM_ScrollBarSliderMin, option, widget), sliderLength, length);
        }
        // The slider travels over the track length minus its own length, so at the maximum its far
        // end meets the end of the track.
        const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                  length - sliderLength, bar->upsideDown);
        QRect slider = horizontal ? QRect(track.left() + start, track.top(), sliderLength, track.height())
                                  : QRect(track.left(), track.top() + start, track.width(), sliderLength);
        if (subControl == SC_ScrollBarSlider)
            return slider;
        if (subControl == SC_ScrollBarSubPage)
            return horizontal ? QRect(track.left(), track.top(), slider.left() - track.left(), track.height())
                              : QRect(track.left(), track.top(), track.width(), slider.top() - track.top());
        // QRect's right() and bottom() are the last pixel inside, hence the + 1 and a width that
        // reaches the track's last pixel.
        return horizontal ? QRect(slider.right() + 1, track.top(), track.right() - slider.right(), track.height())
                          : QRect(track.left(), slider.bottom() + 1, track.width(), track.bottom() - slider.bottom());
    }
    default: return QProxyStyle::subControlRect(control, option, subControl, widget);
    }
}

QStyle::SubControl VelmoraStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                                       const QPoint &position, const QWidget *widget) const
{
    if (control == CC_ScrollBar) {
        // Only the slider and the two pages can be hit; anywhere else, including the empty arrow
        // rectangles, gives SC_None.
        for (SubControl part : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage})
            if (subControlRect(control, option, part, widget).contains(position))
                return part;
        return SC_None;
    }
    return QProxyStyle::hitTestComplexControl(control, option, position, widget);
}

void VelmoraStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                      const QWidget *widget) const
{
    if (control != CC_ScrollBar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    // With nothing to scroll no handle is drawn, and this style draws no groove at all.
    if (!bar || bar->maximum <= bar->minimum)
        return;
    const QPalette &palette = option->palette;
    QRectF slider = subControlRect(control, option, SC_ScrollBarSlider, widget);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    // A bar inset from the edges, thicker while hovered or dragged.
    const bool active = (option->state & State_MouseOver) || (option->activeSubControls & SC_ScrollBarSlider);
    const qreal thickness = active ? 7 : 5;
    // The handle hugs the bottom or right edge, 1.5 px from it and 2 px in from each end. In the
    // 10 px extent, a 5 px handle leaves 3.5 px on the far side.
    if (horizontal)
        slider = QRectF(slider.left() + 2, slider.bottom() - thickness - 1.5, slider.width() - 4, thickness);
    else
        slider = QRectF(slider.right() - thickness - 1.5, slider.top() + 2, thickness, slider.height() - 4);
    QColor handle = Theme::color(Theme::Role::primaryText, palette);
    // The handle is the primary text colour at 28 % opacity, or 45 % while hovered or dragged.
    handle.setAlphaF(active ? 0.45f : 0.28f);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(handle);
    painter->drawRoundedRect(slider, thickness / 2, thickness / 2);
    painter->restore();
}

void VelmoraStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    // A dialog's default button: white text on the accent fill.
    if (element == CE_PushButtonLabel) {
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
            button && (button->features & QStyleOptionButton::DefaultButton) && (button->state & State_Enabled)) {
            // A copy keeps the caller's option untouched. Only ButtonText is replaced, to go with
            // the accent fill that drawPrimitive gives the same enabled default button.
            QStyleOptionButton copy = *button;
            copy.palette.setColor(QPalette::ButtonText, Theme::color(Theme::Role::onAccent, button->palette));
            QProxyStyle::drawControl(element, &copy, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

bool VelmoraStyle::showsFocus(const QWidget *widget)
{
    // True only while the widget has focus and its window has seen focus move by keyboard.
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void VelmoraStyle::drawCheckBox(const QStyleOption *option, QPainter *painter)
{
    const QPalette &palette = option->palette;
    const bool dark = Theme::isDark(palette);
    const bool enabled = option->state & State_Enabled;
    // A partly checked box (NoChange) also gets the accent fill; only its mark differs.
    const bool on = option->state & (State_On | State_NoChange);
    const int side = qMin(option->rect.width(), option->rect.height());
    // The largest square that fits, centred in the option's rect. The half-pixel inset keeps the
    // antialiased 1 px border on whole pixels.
    const QRectF box(QRectF(option->rect).center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side));
    const QRectF shape = box.adjusted(0.5, 0.5, -0.5, -0.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor fill = on ? Theme::color(Theme::Role::accent, palette) : palette.color(QPalette::Base);
    QColor border = on ? fill.darker(115) : dark ? QColor(255, 255, 255, 60) : QColor(0, 0, 0, 70);
    if (!enabled) {
        // A disabled box keeps its colours at half their opacity.
        fill.setAlphaF(fill.alphaF() * 0.5f);
        border.setAlphaF(border.alphaF() * 0.5f);
    }
    painter->setPen(QPen(border, 1));
    painter->setBrush(fill);
    painter->drawRoundedRect(shape, 3.5, 3.5);
    if (on) {
        // A check mark of two strokes with round ends, or a bar when partly on.
        QPen ink(Theme::color(Theme::Role::onAccent, palette), qMax(1.5, side / 8.0), Qt::SolidLine, Qt::RoundCap,
                 Qt::RoundJoin);
        painter->setPen(ink);
        painter->setBrush(Qt::NoBrush);
        // Maps fractions of the box side to points, so the mark scales with the box.
        const auto at = [&](qreal x, qreal y) { return QPointF(box.left() + x * side, box.top() + y * side); };
        if (option->state & State_NoChange) {
            painter->drawLine(at(0.27, 0.5), at(0.73, 0.5));
        } else {
            const QPointF mark[] = {at(0.26, 0.52), at(0.43, 0.69), at(0.75, 0.31)};
            painter->drawPolyline(mark, 3);
        }
    }
    // Keyboard focus: a soft accent ring around the box.
    if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)) {
        QColor ring = Theme::color(Theme::Role::accent, palette);
        ring.setAlphaF(0.6f);
        painter->setPen(QPen(ring, 2));
        painter->setBrush(Qt::NoBrush);
        // The ring sits 1.5 px outside the box so the 2 px pen does not cover the border.
        painter->drawRoundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), 5, 5);
    }
    painter->restore();
}

void VelmoraStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    if (element == PE_PanelButtonCommand) {
        const QPalette &palette = option->palette;
        const bool dark = Theme::isDark(palette);
        const bool enabled = option->state & State_Enabled;
        const bool pressed = option->state & (State_Sunken | State_On);
        const bool hovered = enabled && (option->state & State_MouseOver);
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        // A disabled default button is drawn as an ordinary one, in the Button colour.
        const bool isDefault = enabled && button && (button->features & QStyleOptionButton::DefaultButton);
        QColor fill = isDefault ? Theme::color(Theme::Role::accent, palette) : palette.color(QPalette::Button);
        // Pressed and hovered fills lighten in dark mode and darken in light mode, pressed by more
        // than hovered.
        if (pressed)
            fill = dark ? fill.lighter(125) : fill.darker(112);
        else if (hovered)
            fill = dark ? fill.lighter(112) : fill.darker(104);
        // A disabled button's fill is set to 60 % opacity.
        if (!enabled)
            fill.setAlphaF(0.6f);
        QColor border = isDefault ? fill.darker(115) : dark ? QColor(255, 255, 255, 34) : QColor(0, 0, 0, 46);
        const QRectF shape = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!dark && enabled) {
            // A hairline shadow under the button.
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0, 0, 0, 18));
            // Offset 0.8 px down and drawn before the fill, so only a sliver shows below the
            // button.
            painter->drawRoundedRect(shape.translated(0, 0.8), 6, 6);
        }
        painter->setPen(QPen(border, 1));
        painter->setBrush(fill);
        painter->drawRoundedRect(shape, 6, 6);
        if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)) {
            QColor ring = Theme::color(Theme::Role::accent, palette);
            ring.setAlphaF(0.6f);
            painter->setPen(QPen(ring, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 6, 6);
        }
        painter->restore();
        return;
    }
    if (element == PE_IndicatorCheckBox) {
        drawCheckBox(option, painter);
        return;
    }
    // The ring shows once the keyboard moved focus, not on a window's or a
    // sheet's first focus.
    if (element == PE_FrameFocusRect && !(option->state & State_KeyboardFocusChange))
        return;
    // Buttons get a rounded ring over the whole widget in place of Fusion's focus rectangle. Other
    // widgets keep Fusion's rectangle, under the same keyboard rule.
    if (element == PE_FrameFocusRect && widget && widget->inherits("QAbstractButton")) {
        QColor ring = Theme::color(Theme::Role::accent, option->palette);
        ring.setAlphaF(0.6f);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(ring, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(widget->rect()).adjusted(1, 1, -1, -1), 6, 6);
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QSize VelmoraStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                     const QWidget *widget) const
{
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    // Push buttons are at least 28 px tall; Fusion's height is kept when it is taller.
    if (type == CT_PushButton)
        result.setHeight(qMax(result.height(), 28));
    return result;
}

void VelmoraStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // Only push buttons are filtered, for the Return handling in eventFilter. unpolish removes the
    // filter before the base style unpolishes.
    if (qobject_cast<QPushButton *>(widget))
        widget->installEventFilter(this);
}

void VelmoraStyle::unpolish(QWidget *widget)
{
    if (qobject_cast<QPushButton *>(widget))
        widget->removeEventFilter(this);
    QProxyStyle::unpolish(widget);
}

// Qt clicks a push button on Return only when it is a dialog's default
// candidate; the desktop's buttons answer it whenever they have the focus.
// In a dialog Return stays with its default button, and Return with Ctrl or
// another modifier stays a shortcut of the window.
bool VelmoraStyle::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *button = qobject_cast<QPushButton *>(watched);
        const auto *key = static_cast<const QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The keypad modifier is masked off, so Enter on the number pad counts as unmodified.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        // Auto-default and default buttons are left to QPushButton, which answers Return for them
        // itself. Auto-repeated presses are ignored, so holding the key clicks only once.
        if (button && enter && modifiers == Qt::NoModifier && !button->autoDefault() && !button->isDefault()
            && button->isEnabled() && !key->isAutoRepeat() && !qobject_cast<QDialog *>(button->window())) {
            // animateClick shows the button pressed briefly and then emits clicked. Returning true
            // keeps the key from reaching the button or its window.
            button->animateClick();
            return true;
        }
    }
    return QProxyStyle::eventFilter(watched, event);
}
