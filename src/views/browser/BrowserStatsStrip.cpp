#include "views/browser/BrowserStatsStrip.h"

#include "app/ConverterViewModel.h"
#include "views/browser/BrowserMetric.h"
#include "views/kit/Formatting.h"

#include <QHBoxLayout>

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
    layout->setSpacing(10);
    for (BrowserMetric *metric : {m_shown, m_ready, m_builtIn, m_needEngine})
        layout->addWidget(metric, 1);
    setAccessibleName(QStringLiteral("Statistics"));
}

void BrowserStatsStrip::refresh()
{
    const CatalogReadinessSummary summary = m_model->visibleReadinessSummary();
    m_shown->setValue(Formatting::count(m_model->visibleConversions().size()));
    m_ready->setValue(Formatting::count(summary.ready));
    m_builtIn->setValue(Formatting::count(summary.builtIn));
    m_needEngine->setValue(Formatting::count(summary.missingEngine));
}
