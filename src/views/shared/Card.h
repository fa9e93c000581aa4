#pragma once

#include "views/kit/CardFrame.h"

class QVBoxLayout;

// A container with the card look and 12 of padding; its content is stacked in
// contentLayout() and aligned to the leading edge.
class Card : public CardFrame {
    Q_OBJECT
public:
    explicit Card(QWidget *parent = nullptr);

    QVBoxLayout *contentLayout() const { return m_layout; }

private:
    QVBoxLayout *m_layout;
};
