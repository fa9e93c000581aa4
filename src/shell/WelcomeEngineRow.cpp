/*
 * Builds one engine row of the welcome sheet and redraws it from a tool status. The constructor
 * lays out a fixed-width marker column that holds both a ready symbol and a tick box, the name and
 * tag above a wrapping purpose line, and a count on the right. refresh() then shows only one of
 * the symbol and the tick box and fills every text. The selection is not stored here: refresh()
 * sets the box from the caller's `ticked`, and user clicks go back out through toggled() with the
 * row's tool id.
 */
#include "shell/WelcomeEngineRow.h"

#include "views/kit/SymbolView.h"
#include "views/kit/TextLabel.h"
#include "views/sheets/ToolState.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

WelcomeEngineRow::WelcomeEngineRow(const QString &toolID, QWidget *parent) : CardFrame(parent), m_toolID(toolID)
{
    // The object name carries the tool id, so each row can be found by name.
    setObjectName(QStringLiteral("welcomeRow-") + toolID);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);

    auto *marker = new QWidget(this);
    marker->setFixedWidth(18);
    auto *markerLayout = new QVBoxLayout(marker);
    markerLayout->setContentsMargins(0, 1, 0, 0);
    m_ready = new SymbolView(QStringLiteral("checkmark.circle.fill"), Theme::Role::green, 15, marker);
    m_tick = new QCheckBox(marker);
    m_tick->setObjectName(QStringLiteral("tickBox"));
    // Fusion outlines the box in a shade of the window colour, which vanishes
    // on a dark card: lighter shades there.
    if (Theme::isDark(palette())) {
        QPalette box = m_tick->palette();
        box.setColor(QPalette::Window, QColor(128, 128, 134));
        box.setColor(QPalette::Base, QColor(58, 58, 62));
        m_tick->setPalette(box);
    }
    markerLayout->addWidget(m_ready);
    markerLayout->addWidget(m_tick);
    markerLayout->addStretch();
    row->addWidget(marker, 0, Qt::AlignTop);

    auto *text = new QVBoxLayout;
    text->setSpacing(1);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    m_name = new TextLabel(Theme::TextStyle::callout);
    m_name->setTextStyle(Theme::TextStyle::callout, QFont::DemiBold);
    m_tag = new TextLabel(Theme::TextStyle::caption);
    m_tag->setObjectName(QStringLiteral("tagLabel"));
    title->addWidget(m_name);
    title->addWidget(m_tag);
    title->addStretch();
    text->addLayout(title);
    m_purpose = new TextLabel(Theme::TextStyle::caption, Theme::Role::secondaryText);
    m_purpose->setWordWrap(true);
    text->addWidget(m_purpose);
    row->addLayout(text, 1);

    m_count = new TextLabel(Theme::TextStyle::caption);
    m_count->setTextStyle(Theme::TextStyle::caption, QFont::DemiBold);
    m_count->setObjectName(QStringLiteral("countLabel"));
    row->addWidget(m_count, 0, Qt::AlignTop);

    // clicked fires on user clicks but not on setChecked(), so refresh() setting the box never
    // emits toggled() back to the sheet.
    connect(m_tick, &QCheckBox::clicked, this, [this](bool on) { emit toggled(m_toolID, on); });
}

QString WelcomeEngineRow::tag(const ToolStatus &status)
{
    // A broken tool always gets the repair tag, before the soffice check, whatever its working
    // state.
    if (ToolState::isBroken(status))
        return QStringLiteral("needs repair");
    // The tool id soffice is tagged only while it is not working; once working it gets no tag.
    if (status.tool.id == QLatin1String("soffice") && !ToolState::isWorking(status))
        return QStringLiteral("large download");
    return {};
}

void WelcomeEngineRow::refresh(const ToolStatus &status, qint64 unlocks, bool ticked)
{
    const bool ready = ToolState::isWorking(status);
    m_ready->setVisible(ready);
    m_tick->setVisible(!ready);
    // Set even while the box is hidden, so the box shows the caller's selection if the tool later
    // stops working.
    m_tick->setChecked(ticked);
    m_tick->setAccessibleName(QStringLiteral("Install ") + status.tool.name);
    m_name->setText(status.tool.name);
    const QString shownTag = tag(status);
    m_tag->setText(shownTag);
    m_tag->setVisible(!shownTag.isEmpty());
    const bool broken = ToolState::isBroken(status);
    m_tag->setTextStyle(Theme::TextStyle::caption, broken ? QFont::DemiBold : QFont::Normal);
    m_tag->setColorRole(broken ? Theme::Role::orange : Theme::Role::secondaryText);
    m_purpose->setText(status.tool.purpose);
    // With unlocks 1234 in an English locale this reads "+1,234 conversions"; a ready tool reads
    // "Installed" and its unlocks value is unused.
    m_count->setText(ready ? QStringLiteral("Installed")
                           : QStringLiteral("+") + QLocale().toString(unlocks) + QStringLiteral(" conversions"));
    m_count->setColorRole(ready ? Theme::Role::green : Theme::Role::primaryText);
    // Built after the count text is set, so it reads for example "Name, Installed" or "Name, +12
    // conversions".
    setAccessibleName(status.tool.name + QStringLiteral(", ") + m_count->text());
}
