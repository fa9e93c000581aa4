/*
 * Places a large coloured number over a secondary caption on a card that stretches horizontally
 * but keeps a fixed height. The caption is the accessible name. setValue formats the number with
 * the default locale and copies that text into the accessible description.
 */
#include "views/sheets/CoverageMetric.h"

#include "views/kit/TextLabel.h"

#include <QLocale>
#include <QVBoxLayout>

CoverageMetric::CoverageMetric(const QString &title, Theme::Role color, QWidget *parent) : CardFrame(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(3);
    m_value = new TextLabel(Theme::TextStyle::title3, color);
    m_value->setTextStyle(Theme::TextStyle::title3, QFont::DemiBold);
    m_value->setObjectName(QStringLiteral("valueLabel"));
    layout->addWidget(m_value);
    layout->addWidget(new TextLabel(title, Theme::TextStyle::caption, Theme::Role::secondaryText));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
}

void CoverageMetric::setValue(qint64 value)
{
    // With an English locale, 1234 displays as 1,234.
    m_value->setText(QLocale().toString(value));
    setAccessibleDescription(m_value->text());
}

QString CoverageMetric::valueText() const
{
    return m_value->text();
}
