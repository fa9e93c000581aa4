/*
 * Builds a card row for one engine tool: a state symbol, a fixed-width name and found-path column,
 * a path field, and choose and clear buttons. Every keystroke goes straight to the model as the
 * tool's path override, and the two buttons pass the tool to the model's choose and clear actions.
 * refresh reads the state, the resolved path and the stored override back from the model. It also
 * runs when editing finishes, so the field then shows the stored value.
 */
#include "views/sheets/EnginePathPreferenceRow.h"

#include "app/ConverterViewModel.h"
#include "views/kit/ElidedLabel.h"
#include "views/kit/SymbolView.h"
#include "views/kit/TextLabel.h"
#include "views/kit/ThemedIcon.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

EnginePathPreferenceRow::EnginePathPreferenceRow(ConverterViewModel *model, const EngineTool &tool, QWidget *parent)
    : CardFrame(parent), m_model(model), m_tool(tool)
{
    setObjectName(QStringLiteral("enginePathRow-") + tool.id);
    setRadius(7);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(10);

    m_symbol = new SymbolView(QStringLiteral("checkmark.circle.fill"), Theme::Role::green, 15, this);
    m_symbol->setBoxWidth(20);
    m_symbol->setObjectName(QStringLiteral("stateSymbol"));
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);

    auto *names = new QWidget(this);
    // A fixed 170-px column keeps the name column the same width in every row. The found path
    // inside it is elided to one line.
    names->setFixedWidth(170);
    auto *text = new QVBoxLayout(names);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(2);
    auto *name = new TextLabel(tool.name, Theme::TextStyle::caption);
    name->setTextStyle(Theme::TextStyle::caption, QFont::DemiBold);
    m_found = new ElidedLabel(names);
    m_found->setObjectName(QStringLiteral("foundPathLabel"));
    m_found->setTextFont(Theme::font(Theme::TextStyle::caption2));
    m_found->setColorRole(Theme::Role::secondaryText);
    m_found->setMaximumLines(1);
    text->addWidget(name);
    text->addWidget(m_found);
    row->addWidget(names);

    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("pathField"));
    m_path->setAccessibleName(tool.name + QStringLiteral(" path"));
    // An empty field means no override is set, which the placeholder text describes.
    m_path->setPlaceholderText(QStringLiteral("Find automatically"));
    m_path->setClearButtonEnabled(false);
    // On a dark card the field would melt into the fill: give it the lighter
    // window colour there.
    if (Theme::isDark(palette())) {
        QPalette field = m_path->palette();
        field.setColor(QPalette::Base, Theme::color(Theme::Role::windowBackground, field));
        m_path->setPalette(field);
    }
    row->addWidget(m_path, 1);

    m_choose = new QToolButton(this);
    m_choose->setObjectName(QStringLiteral("chooseButton"));
    m_choose->setToolTip(QStringLiteral("Choose the executable"));
    m_choose->setAccessibleName(m_choose->toolTip());
    ThemedIcon::attach(m_choose, QStringLiteral("folder"));
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("clearButton"));
    m_clear->setToolTip(QStringLiteral("Clear"));
    m_clear->setAccessibleName(QStringLiteral("Clear ") + tool.name + QStringLiteral(" path"));
    ThemedIcon::attach(m_clear, QStringLiteral("xmark.circle"));
    row->addWidget(m_choose);
    row->addWidget(m_clear);

    // textEdited fires only for user edits, not for setText. When refresh writes the field, it
    // therefore does not send the text back to the model.
    connect(m_path, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_model->setEnginePathOverride(m_tool.id, text); });
    // Once the user leaves the field it shows what was stored (trimmed).
    connect(m_path, &QLineEdit::editingFinished, this, &EnginePathPreferenceRow::refresh);
    connect(m_choose, &QToolButton::clicked, this, [this] { m_model->chooseEnginePath(m_tool); });
    connect(m_clear, &QToolButton::clicked, this, [this] { m_model->clearEnginePath(m_tool); });
}

void EnginePathPreferenceRow::refresh()
{
    const bool working = m_model->isToolInstalled(m_tool.id);
    m_symbol->setSymbol(working ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.circle"));
    m_symbol->setColorRole(working ? Theme::Role::green : Theme::Role::orange);
    // When the model has no resolved path, the label reads "Not found".
    m_found->setText(m_model->resolvedPath(m_tool.id).value_or(QStringLiteral("Not found")));

    // QHash/QMap value() on a missing key returns an empty string, which also leaves Clear
    // disabled below.
    const QString stored = m_model->settings().enginePathOverrides.value(m_tool.id);
    // Never rewrite the text under the user's cursor: a trailing space they
    // just typed would vanish.
    if (!m_path->hasFocus() && m_path->text() != stored)
        m_path->setText(stored);
    // Clear is enabled only while an override is stored, whatever the field currently shows.
    m_clear->setEnabled(!stored.isEmpty());
}
