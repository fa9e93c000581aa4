/*
 * Builds the "Save to" section. A label of up to two lines shows the model's output description,
 * next to Choose… and a reset tool button, above a fixed note. The buttons call the
 * ConverterViewModel directly. refresh() pulls the model's state back in, so a new folder appears
 * only after refresh() is called. The label's colour tells a chosen folder from the default of
 * saving next to each original.
 */
#include "views/inspector/OutputSection.h"

#include "app/ConverterViewModel.h"
#include "views/kit/ElidedLabel.h"
#include "views/kit/TextLabel.h"
#include "views/kit/ThemedIcon.h"
#include "views/shared/SectionHeader.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

OutputSection::OutputSection(ConverterViewModel *model, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_location(new ElidedLabel),
      m_choose(new QPushButton(QStringLiteral("Choose…"))),
      m_reset(new QToolButton)
{
    setAccessibleName(QStringLiteral("Save to"));
    m_location->setObjectName(QStringLiteral("outputLocation"));
    m_location->setTextFont(Theme::font(Theme::TextStyle::callout));
    // A long path elides within two lines instead of making the section taller.
    m_location->setMaximumLines(2);
    m_choose->setObjectName(QStringLiteral("chooseOutputButton"));
    m_choose->setAccessibleName(QStringLiteral("Choose output folder"));
    connect(m_choose, &QPushButton::clicked, this, [this] { m_model->chooseOutputDirectory(); });
    m_reset->setObjectName(QStringLiteral("resetOutputButton"));
    m_reset->setToolTip(QStringLiteral("Save next to each original again"));
    m_reset->setAccessibleName(QStringLiteral("Save next to each original again"));
    m_reset->setAutoRaise(true);
    ThemedIcon::attach(m_reset, QStringLiteral("xmark.circle"), Theme::Role::secondaryText, 14);
    // nullopt clears the chosen folder, which restores saving beside each original, as the tooltip
    // says.
    connect(m_reset, &QToolButton::clicked, this, [this] { m_model->setOutputDirectory(std::nullopt); });

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // Stretch 1 gives the label all the spare width and keeps both buttons at their natural size.
    row->addWidget(m_location, 1);
    row->addWidget(m_choose);
    row->addWidget(m_reset);

    auto *note = new TextLabel(QStringLiteral("Originals are never changed. New files are named \"name-converted\"."),
                               Theme::TextStyle::caption2, Theme::Role::secondaryText);
    note->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new SectionHeader(QStringLiteral("Save to"), QStringLiteral("folder")));
    layout->addLayout(row);
    layout->addWidget(note);
}

void OutputSection::refresh()
{
    const bool chosen = m_model->outputDirectory().has_value();
    m_location->setText(m_model->outputDescription());
    // With no folder chosen, the description is shown in the secondary colour.
    m_location->setColorRole(chosen ? Theme::Role::primaryText : Theme::Role::secondaryText);
    m_choose->setEnabled(!m_model->isConverting());
    // The reset button appears only when there is a chosen folder to clear.
    m_reset->setVisible(chosen);
}
