/*
 * Shows a message on a card: a symbol beside word-wrapped, selectable text. The symbol begins as
 * "info.circle" in secondary text, until setMessage replaces the symbol, its colour and the text
 * together.
 */
#include "views/shared/MessageBox.h"

#include "views/kit/SymbolView.h"
#include "views/kit/TextLabel.h"

#include <QHBoxLayout>

MessageBox::MessageBox(QWidget *parent)
    : CardFrame(parent),
      m_symbol(new SymbolView(QStringLiteral("info.circle"), Theme::Role::secondaryText, 14, this)),
      m_text(new TextLabel(Theme::TextStyle::caption, Theme::Role::primaryText, this))
{
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setObjectName(QStringLiteral("messageText"));
    // Along with stretch 1 below, this gives the text all the width the symbol leaves, so it wraps
    // only at the card's edge.
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    // Aligned to the top, the symbol stays beside the first line when the text wraps onto several.
    layout->addWidget(m_symbol, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
}

void MessageBox::setMessage(const QString &text, const QString &symbol, Theme::Role color)
{
    m_symbol->setSymbol(symbol);
    m_symbol->setColorRole(color);
    m_text->setText(text);
    // The description carries the same text as the label, so it matches what is shown.
    setAccessibleDescription(text);
}

QString MessageBox::text() const { return m_text->text(); }
