/*
 * Shows one category's readiness: a tinted category symbol, the title with a bold percentage on
 * the right, a thin bar in the category colour, and a counts line. readyShare supplies both the
 * bar value and the rounded percentage, and countsLine supplies the sentence below. refresh
 * recomputes all of them from a CategoryReadinessStat.
 */
#include "views/sheets/CoverageCategoryRow.h"

#include "views/kit/SymbolView.h"
#include "views/kit/TextLabel.h"
#include "views/kit/ThinProgressBar.h"
#include "views/shared/CategoryPresentation.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>
#include <cmath>

CoverageCategoryRow::CoverageCategoryRow(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(12);
    m_symbol = new SymbolView(QStringLiteral("square.grid.2x2"), Theme::Role::accent, 16, this);
    m_symbol->setBoxWidth(24);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);

    auto *text = new QVBoxLayout;
    text->setSpacing(5);
    auto *title = new QHBoxLayout;
    m_title = new TextLabel(Theme::TextStyle::headline);
    m_percent = new TextLabel(Theme::TextStyle::caption);
    m_percent->setTextStyle(Theme::TextStyle::caption, QFont::DemiBold);
    m_percent->setObjectName(QStringLiteral("percentLabel"));
    title->addWidget(m_title);
    title->addStretch();
    title->addWidget(m_percent);
    text->addLayout(title);
    m_bar = new ThinProgressBar(this);
    text->addWidget(m_bar);
    m_counts = new TextLabel(Theme::TextStyle::caption, Theme::Role::secondaryText);
    m_counts->setObjectName(QStringLiteral("countsLabel"));
    m_counts->setWordWrap(true);
    // Caps the wrapping counts line at two line spacings plus 2 px, so a long sentence never makes
    // the row taller than two lines of text.
    m_counts->setMaximumHeight(m_counts->fontMetrics().lineSpacing() * 2 + 2);
    text->addWidget(m_counts);
    row->addLayout(text, 1);
}

double CoverageCategoryRow::readyShare(const CatalogReadinessSummary &summary)
{
    // A total below 1 returns 0 instead of dividing by zero. For example, 12 ready out of 16 gives
    // 0.75.
    return summary.total < 1 ? 0.0 : double(summary.ready) / double(summary.total);
}

QString CoverageCategoryRow::countsLine(const CatalogReadinessSummary &summary)
{
    // The default QLocale groups the digits in each number. The words in between are fixed
    // English.
    const QLocale locale;
    return locale.toString(summary.ready) + QStringLiteral(" ready (") + locale.toString(summary.builtIn)
           + QStringLiteral(" built into macOS), ") + locale.toString(summary.missingEngine)
           + QStringLiteral(" need an engine, ") + locale.toString(summary.unsupported) + QStringLiteral(" unsupported");
}

void CoverageCategoryRow::refresh(const CategoryReadinessStat &stat)
{
    setObjectName(QStringLiteral("categoryRow-") + rawValue(stat.category));
    m_symbol->setSymbol(CategoryPresentation::symbolName(stat.category));
    m_symbol->setColorRole(CategoryPresentation::color(stat.category));
    m_title->setText(CategoryPresentation::title(stat.category));
    const double share = readyShare(stat.summary);
    const QLocale locale;
    // The label rounds the share to a whole percent, so 0.755 becomes 76 followed by the locale's
    // percent sign. The bar receives the unrounded share.
    m_percent->setText(locale.toString(std::lround(share * 100)) + locale.percent());
    m_bar->setValue(share);
    m_bar->setTint(CategoryPresentation::color(stat.category));
    m_counts->setText(countsLine(stat.summary));
    // The accessible name reuses the displayed title and percentage, followed by the word ready.
    setAccessibleName(m_title->text() + QStringLiteral(", ") + m_percent->text() + QStringLiteral(" ready"));
}
