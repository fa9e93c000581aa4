/*
 * Shows how much of the catalog is ready. The caption row holds a percentage, or a spinner while a
 * scan has found nothing ready yet. Below it are a thin bar with the same fraction and a counts
 * line. display() derives all of these from one CatalogReadinessSummary each time it is called.
 */
#include "views/sidebar/ReadinessMiniCard.h"

#include "views/kit/Formatting.h"
#include "views/kit/Spinner.h"
#include "views/kit/TextLabel.h"
#include "views/kit/ThinProgressBar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ReadinessMiniCard::ReadinessMiniCard(QWidget *parent)
    : QWidget(parent),
      m_figure(new TextLabel(Theme::TextStyle::caption)),
      m_spinner(new Spinner(12)),
      m_bar(new ThinProgressBar),
      m_counts(new TextLabel(Theme::TextStyle::caption2, Theme::Role::secondaryText))
{
    auto *title = new TextLabel(QStringLiteral("Works on this Mac"), Theme::TextStyle::caption);
    title->setTextStyle(Theme::TextStyle::caption, QFont::DemiBold);
    m_figure->setTextStyle(Theme::TextStyle::caption, QFont::DemiBold);
    m_figure->setObjectName(QStringLiteral("readinessFigure"));
    m_spinner->setObjectName(QStringLiteral("readinessSpinner"));
    m_bar->setObjectName(QStringLiteral("readinessBar"));
    m_bar->setAccessibleName(QStringLiteral("Works on this Mac"));
    m_counts->setObjectName(QStringLiteral("readinessCounts"));
    m_counts->setWordWrap(true);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_spinner);
    header->addWidget(m_figure);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addLayout(header);
    layout->addWidget(m_bar);
    layout->addWidget(m_counts);
    // Caps the counts at two lines plus 2 px, so wrapped text cannot make the card taller.
    m_counts->setMaximumHeight(QFontMetrics(m_counts->font()).lineSpacing() * 2 + 2);
    setAccessibleName(QStringLiteral("Works on this Mac"));
}

double ReadinessMiniCard::readyFraction(const CatalogReadinessSummary &summary)
{
    // An empty catalog gives 0 instead of dividing by zero. Example: 30 ready of 40 gives 0.75.
    return summary.total < 1 ? 0.0 : double(summary.ready) / double(summary.total);
}

QString ReadinessMiniCard::countsText(const CatalogReadinessSummary &summary)
{
    return Formatting::count(summary.ready) + QStringLiteral(" ready, ") + Formatting::count(summary.builtIn) +
           QStringLiteral(" of them built into macOS");
}

void ReadinessMiniCard::display(const CatalogReadinessSummary &summary, bool isScanning)
{
    const double fraction = readyFraction(summary);
    // Once anything is ready, the figure replaces the spinner, even while the scan is still
    // running.
    const bool spinning = isScanning && summary.total >= 1 && summary.ready == 0;
    m_spinner->setVisible(spinning);
    m_figure->setVisible(!spinning);
    // Set even when hidden, so the accessible description below stays current.
    m_figure->setText(Formatting::percent(fraction));
    m_bar->setValue(fraction);
    // Green only above 0.75: exactly 30 of 40 stays orange.
    m_bar->setTint(summary.total > 0 && fraction > 0.75 ? Theme::Role::green : Theme::Role::orange);
    m_counts->setText(countsText(summary));
    setAccessibleDescription(m_figure->text() + QStringLiteral(", ") + m_counts->text());
}
