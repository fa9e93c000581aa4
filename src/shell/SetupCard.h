#pragma once

#include "views/shared/Card.h"

// The card of the welcome and install progress sheets: its content padded
// 12 on every side, as wide as the sheet, on the card look.
class SetupCard : public Card {
    Q_OBJECT
public:
    explicit SetupCard(QWidget *parent = nullptr);
};
