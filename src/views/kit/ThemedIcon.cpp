/*
 * Adds a child object to a button that sets the button's icon from a symbol and a colour role, and
 * sets it again on each palette change of the button. Because it is the button's child, it is
 * deleted along with the button.
 */
#include "views/kit/ThemedIcon.h"

#include "views/kit/IconCache.h"

#include <QAbstractButton>
#include <QEvent>

ThemedIcon::ThemedIcon(QAbstractButton *button, const QString &symbol, Theme::Role role, int size)
    : QObject(button), m_button(button), m_symbol(symbol), m_role(role), m_size(size)
{
}

void ThemedIcon::attach(QAbstractButton *button, const QString &symbol, Theme::Role role, int size)
{
    // One tint per button: a second call replaces the first.
    if (auto *previous = button->findChild<ThemedIcon *>(QString(), Qt::FindDirectChildrenOnly)) {
        button->removeEventFilter(previous);
        delete previous;
    }
    auto *themed = new ThemedIcon(button, symbol, role, size);
    button->installEventFilter(themed);
    button->setIconSize(QSize(size, size));
    themed->apply();
}

bool ThemedIcon::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_button && event->type() == QEvent::PaletteChange)
        apply();
    // Returns false so the button still receives and handles its own palette change.
    return false;
}

void ThemedIcon::apply()
{
    const QPalette &palette = m_button->palette();
    // The role colour tints the normal icon and the tertiary text colour the disabled one, both
    // read from the button's current palette.
    m_button->setIcon(IconCache::icon(m_symbol, Theme::color(m_role, palette),
                                      Theme::color(Theme::Role::tertiaryText, palette), m_size));
}
