/*
 * Shows the model's install progress in a card: the constructor lays out a symbol, a status line,
 * a detail line, a step counter and a thin bar. refresh reads every value again from the model.
 * The card has no signals or timers of its own, so its owner must show it and call refresh; the
 * engine setup sheet does both only while the model says install progress should show.
 */
#include "views/sheets/InstallProgressCard.h"

#include "app/ConverterViewModel.h"
#include "views/kit/SymbolView.h"
#include "views/kit/TextLabel.h"
#include "views/kit/ThinProgressBar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

InstallProgressCard::InstallProgressCard(ConverterViewModel *model, QWidget *parent)
    : CardFrame(parent), m_model(model)
{
    setObjectName(QStringLiteral("installProgressCard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(8);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_symbol = new SymbolView(QStringLiteral("arrow.down.circle"), Theme::Role::accent, 17, this);
    m_symbol->setBoxWidth(20);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    m_status = new TextLabel(Theme::TextStyle::headline);
    m_status->setObjectName(QStringLiteral("installStatusLabel"));
    m_detail = new TextLabel(Theme::TextStyle::caption, Theme::Role::secondaryText);
    m_detail->setObjectName(QStringLiteral("installDetailLabel"));
    m_detail->setWordWrap(true);
    // Caps the detail at two lines plus 2 pixels, so a long message wraps and cannot make the card
    // taller.
    m_detail->setMaximumHeight(m_detail->fontMetrics().lineSpacing() * 2 + 2);
    text->addWidget(m_status);
    text->addWidget(m_detail);
    row->addLayout(text, 1);
    m_counter = new TextLabel(Theme::TextStyle::caption, Theme::Role::secondaryText);
    m_counter->setTextStyle(Theme::TextStyle::caption, QFont::DemiBold);
    m_counter->setObjectName(QStringLiteral("installCounterLabel"));
    row->addWidget(m_counter, 0, Qt::AlignVCenter);
    layout->addLayout(row);

    m_bar = new ThinProgressBar(this);
    m_bar->setObjectName(QStringLiteral("installProgressBar"));
    layout->addWidget(m_bar);
}

void InstallProgressCard::refresh()
{
    const bool running = m_model->isInstallingEngines();
    // Shows a terminal symbol when the model says the install uses Terminal, and the download
    // symbol otherwise.
    m_symbol->setSymbol(m_model->installUsesTerminal() ? QStringLiteral("terminal") : QStringLiteral("arrow.down.circle"));
    // Accent while an install is running, and green once none is running, so a finished install
    // stays visible in green.
    m_symbol->setColorRole(running ? Theme::Role::accent : Theme::Role::green);
    // Falls back to "Installing" when the model has no status message.
    m_status->setText(m_model->installStatusMessage().value_or(QStringLiteral("Installing")));
    const QString detail = m_model->installDetailMessage().value_or(QString());
    m_detail->setText(detail);
    // An empty detail is hidden, so it takes no space under the status.
    m_detail->setVisible(!detail.isEmpty());
    const int total = m_model->installProgressTotal();
    // Hidden when the total is below 1. For example, 2 of 5 completed steps read "2/5".
    m_counter->setVisible(total >= 1);
    m_counter->setText(QStringLiteral("%1/%2").arg(m_model->installProgressCompleted()).arg(total));
    m_bar->setValue(m_model->installProgressFraction());
}
