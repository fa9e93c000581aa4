/*
 * Shows whether the model found Homebrew: a quiet ready mark, or a button that asks the model to
 * install it. The widget does not update itself, so its owner must call refresh to switch between
 * the two; the engine setup sheet does this on each of its refreshes.
 */
#include "views/sheets/HomebrewStatus.h"

#include "app/ConverterViewModel.h"
#include "views/kit/SymbolView.h"
#include "views/kit/TextLabel.h"
#include "views/kit/ThemedIcon.h"

#include <QHBoxLayout>
#include <QPushButton>

HomebrewStatus::HomebrewStatus(ConverterViewModel *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("homebrewStatus"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // The symbol and the label share one container, so refresh can show or hide both with one
    // call.
    m_ready = new QWidget(this);
    m_ready->setObjectName(QStringLiteral("homebrewReady"));
    m_ready->setAccessibleName(QStringLiteral("Homebrew ready"));
    auto *ready = new QHBoxLayout(m_ready);
    ready->setContentsMargins(0, 0, 0, 0);
    ready->setSpacing(5);
    ready->addWidget(new SymbolView(QStringLiteral("checkmark.circle.fill"), Theme::Role::secondaryText, 12, m_ready));
    ready->addWidget(new TextLabel(QStringLiteral("Homebrew ready"), Theme::TextStyle::caption,
                                   Theme::Role::secondaryText, m_ready));
    layout->addWidget(m_ready);

    m_install = new QPushButton(QStringLiteral("Install Homebrew"), this);
    m_install->setObjectName(QStringLiteral("installHomebrewButton"));
    m_install->setAccessibleName(m_install->text());
    m_install->setToolTip(QStringLiteral("Homebrew is the free package manager the engines are installed with."));
    ThemedIcon::attach(m_install, QStringLiteral("terminal"));
    layout->addWidget(m_install);
    connect(m_install, &QPushButton::clicked, this, [this] { m_model->installHomebrew(); });
}

void HomebrewStatus::refresh()
{
    // Exactly one of the two shows, decided by whether the model has a Homebrew path. The button
    // is also disabled while engines are being installed.
    const bool found = m_model->homebrewPath().has_value();
    m_ready->setVisible(found);
    m_install->setVisible(!found);
    m_install->setEnabled(!m_model->isInstallingEngines());
}
