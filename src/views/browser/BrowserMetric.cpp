/*
 * Builds one statistics tile: a symbol in a fixed-width box on the left and, stacked beside it, a
 * value above a caption, both in labels that shrink their text down to a minimum scale. The strip
 * sets the value on each refresh and asks fitsWithSymbol with its tile width whether the symbol
 * can stay.
 */
#include "views/browser/BrowserMetric.h"

#include "views/kit/ShrinkingLabel.h"
#include "views/kit/SymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Left and right inner margin; fitsWithSymbol takes it off twice, so it has to match the layout's
// margins.
constexpr int padding = 10;
// Width reserved for the symbol, set on the view and taken off again in fitsWithSymbol.
constexpr int symbolBox = 18;
constexpr int symbolGap = 8;

} // namespace

BrowserMetric::BrowserMetric(const QString &title, const QString &symbol, Theme::Role color, QWidget *parent)
    : CardFrame(parent), m_value(new ShrinkingLabel), m_title(new ShrinkingLabel),
      m_symbol(new SymbolView(symbol, color, 16))
{
    m_value->setTextFont(Theme::font(Theme::TextStyle::headline, QFont::DemiBold));
    m_value->setMinimumScale(0.72);
    m_value->setObjectName(QStringLiteral("metricValue"));
    m_title->setTextFont(Theme::font(Theme::TextStyle::caption2, QFont::DemiBold));
    m_title->setColorRole(Theme::Role::secondaryText);
    m_title->setMinimumScale(0.8);
    m_title->setText(title);

    m_symbol->setBoxWidth(symbolBox);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(m_value);
    texts->addWidget(m_title);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding, 8, padding, 8);
    layout->setSpacing(symbolGap);
    layout->addWidget(m_symbol);
    layout->addLayout(texts, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
}

void BrowserMetric::setValue(const QString &value)
{
    m_value->setText(value);
    // The number is also read out as the tile's description, the caption being its name.
    setAccessibleDescription(value);
}

QString BrowserMetric::value() const { return m_value->text(); }

QString BrowserMetric::title() const { return m_title->text(); }

bool BrowserMetric::fitsWithSymbol(int tileWidth) const
{
    // For a 120-pixel tile the texts get 120 − 20 − 18 − 8 = 74 pixels, and both must fit whole
    // there.
    const int room = tileWidth - 2 * padding - symbolBox - symbolGap;
    return m_value->fitsWhole(room) && m_title->fitsWhole(room);
}

void BrowserMetric::setSymbolShown(bool shown)
{
    m_symbol->setVisible(shown);
}
