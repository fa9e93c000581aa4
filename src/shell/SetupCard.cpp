/*
 * Makes the card fill the sheet's width and pads its content 12 per side.
 */
#include "shell/SetupCard.h"

#include <QVBoxLayout>

SetupCard::SetupCard(QWidget *parent) : Card(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    contentLayout()->setContentsMargins(12, 12, 12, 12);
}
