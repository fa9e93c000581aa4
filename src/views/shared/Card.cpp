/*
 * Stacks a card's content vertically, with 12 of padding and 8 of spacing, aligned to the leading
 * and top edges.
 */
#include "views/shared/Card.h"

#include <QVBoxLayout>

Card::Card(QWidget *parent) : CardFrame(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(12, 12, 12, 12);
    m_layout->setSpacing(8);
    m_layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}
