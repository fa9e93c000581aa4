/*
 * Lays four metric tiles in one row with equal stretch and fills them from the model's visible
 * list and its readiness summary. refresh sets the four numbers and then runs fitSymbols; a resize
 * runs fitSymbols again, since both the texts and the width decide whether the symbols fit. The
 * symbols are shown or hidden together, so the tiles stay alike.
 */
#include "views/browser/BrowserStatsStrip.h"

#include "app/ConverterViewModel.h"
#include "views/browser/BrowserMetric.h"
#include "views/kit/Formatting.h"

#include <QHBoxLayout>

#include <algorithm>

namespace {

// Gap between tiles; fitSymbols takes it out of the width, so it has to match the layout's
// spacing.
constexpr int spacing = 10;

} // namespace

BrowserStatsStrip::BrowserStatsStrip(ConverterViewModel *model, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_shown(new BrowserMetric(QStringLiteral("Shown"), QStringLiteral("list.bullet.rectangle"), Theme::Role::accent)),
      m_ready(new BrowserMetric(QStringLiteral("Ready"), QStringLiteral("checkmark.circle.fill"), Theme::Role::green)),
      m_builtIn(new BrowserMetric(QStringLiteral("Built-in"), QStringLiteral("apple.logo"), Theme::Role::teal)),
      m_needEngine(new BrowserMetric(QStringLiteral("Need engine"), QStringLiteral("shippingbox"), Theme::Role::orange))
{
    m_shown->setObjectName(QStringLiteral("metricShown"));
    m_ready->setObjectName(QStringLiteral("metricReady"));
    m_builtIn->setObjectName(QStringLiteral("metricBuiltIn"));
    m_needEngine->setObjectName(QStringLiteral("metricNeedEngine"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (BrowserMetric *metric : {m_shown, m_ready, m_builtIn, m_needEngine})
        layout->addWidget(metric, 1);
    setAccessibleName(QStringLiteral("Statistics"));
}

void BrowserStatsStrip::refresh()
{
    const CatalogReadinessSummary summary = m_model->visibleReadinessSummary();
    // Shown counts the whole visible list; the other three come from the summary.
    m_shown->setValue(Formatting::count(m_model->visibleConversions().size()));
    m_ready->setValue(Formatting::count(summary.ready));
    m_builtIn->setValue(Formatting::count(summary.builtIn));
    m_needEngine->setValue(Formatting::count(summary.missingEngine));
    // After the new values, since a longer number may no longer fit beside its symbol.
    fitSymbols();
}

void BrowserStatsStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitSymbols();
}

void BrowserStatsStrip::fitSymbols()
{
    const std::initializer_list<BrowserMetric *> metrics{m_shown, m_ready, m_builtIn, m_needEngine};
    // The tiles share the width equally.
    const int tileWidth = (width() - spacing * (int(metrics.size()) - 1)) / int(metrics.size());
    // One tile that does not fit hides the symbols of all four.
    const bool shown = std::all_of(metrics.begin(), metrics.end(),
                                   [tileWidth](const BrowserMetric *metric) { return metric->fitsWithSymbol(tileWidth); });
    for (BrowserMetric *metric : metrics)
        metric->setSymbolShown(shown);
}
