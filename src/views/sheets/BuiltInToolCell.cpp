/*
 * Lays out one system tool as a row: a 14-px state symbol pinned to the top, then a bold name over
 * a wrapping purpose line. refresh rewrites the symbol, colour, texts, object name and accessible
 * name from a ToolStatus, so one cell can be reused for a different tool.
 */
#include "views/sheets/BuiltInToolCell.h"

#include "views/kit/SymbolView.h"
#include "views/kit/TextLabel.h"
#include "views/sheets/ToolState.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

BuiltInToolCell::BuiltInToolCell(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_symbol = new SymbolView(QStringLiteral("checkmark.circle.fill"), Theme::Role::green, 14, this);
    m_symbol->setObjectName(QStringLiteral("stateSymbol"));
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    auto *text = new QVBoxLayout;
    text->setSpacing(1);
    // The name and purpose labels are created without a parent. Adding the text layout to the row
    // layout on this widget reparents them.
    m_name = new TextLabel(Theme::TextStyle::caption);
    m_name->setTextStyle(Theme::TextStyle::caption, QFont::DemiBold);
    m_purpose = new TextLabel(Theme::TextStyle::caption2, Theme::Role::secondaryText);
    m_purpose->setWordWrap(true);
    text->addWidget(m_name);
    text->addWidget(m_purpose);
    text->addStretch();
    row->addLayout(text, 1);
    // A small minimum width lets the cell be made very narrow; the purpose line wraps instead of
    // holding the width open.
    setMinimumWidth(10);
}

void BuiltInToolCell::refresh(const ToolStatus &status)
{
    // The object name follows the tool id, so it changes whenever the cell is refreshed for
    // another tool.
    setObjectName(QStringLiteral("builtInCell-") + status.tool.id);
    const bool working = ToolState::isWorking(status);
    m_symbol->setSymbol(working ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("questionmark.circle"));
    m_symbol->setColorRole(working ? Theme::Role::green : Theme::Role::orange);
    m_name->setText(status.tool.name);
    m_purpose->setText(status.tool.purpose);
    // The accessible name states working or not working in words, since the symbol shows the state
    // only visually.
    setAccessibleName(status.tool.name + (working ? QStringLiteral(", working") : QStringLiteral(", not working")));
}
