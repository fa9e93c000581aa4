/*
 * Builds a column of a 40-pixel dimmed symbol, a semi-bold title and a wrapping description, all
 * centred, that lets mouse events through; title() and description() read the text back from the
 * labels.
 */
#include "views/kit/PlaceholderView.h"

#include "views/kit/SymbolView.h"
#include "views/kit/TextLabel.h"

#include <QVBoxLayout>

PlaceholderView::PlaceholderView(const QString &symbol, const QString &title, const QString &description,
                                 QWidget *parent)
    : QWidget(parent),
      m_symbol(new SymbolView(symbol, Theme::Role::tertiaryText, 40, this)),
      m_title(new TextLabel(title, Theme::TextStyle::title3, Theme::Role::secondaryText, this)),
      m_description(new TextLabel(description, Theme::TextStyle::callout, Theme::Role::secondaryText, this))
{
    // The title's weight is raised after construction; the constructor only gave it the title3
    // style.
    m_title->setTextStyle(Theme::TextStyle::title3, QFont::DemiBold);
    m_title->setAlignment(Qt::AlignCenter);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    // Mouse events pass through to the widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(title);
    setAccessibleDescription(description);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    // Equal stretches above and below keep the group vertically centred as the view resizes.
    layout->addStretch(1);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(m_title);
    layout->addWidget(m_description);
    layout->addStretch(1);
}

QString PlaceholderView::title() const { return m_title->text(); }

QString PlaceholderView::description() const { return m_description->text(); }
