/*
 * Lays out the sidebar's brand row. A gap of iconSide is reserved at the left, and paintEvent
 * draws the application icon into it. The name sits above a subtitle. setTotal rewrites the
 * subtitle from the conversion count and copies it into the accessible description.
 */
#include "views/sidebar/BrandHeader.h"

#include "views/kit/Formatting.h"
#include "views/kit/IconCache.h"
#include "views/kit/ShrinkingLabel.h"
#include "views/kit/TextLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int iconSide = 46;
}

BrandHeader::BrandHeader(QWidget *parent)
    : QWidget(parent),
      m_name(new TextLabel(QStringLiteral("Velmora"), Theme::TextStyle::title2)),
      m_subtitle(new ShrinkingLabel)
{
    m_name->setTextStyle(Theme::TextStyle::title2, QFont::DemiBold);
    m_subtitle->setTextFont(Theme::font(Theme::TextStyle::caption));
    m_subtitle->setColorRole(Theme::Role::secondaryText);
    m_subtitle->setMinimumScale(0.8);
    m_subtitle->setObjectName(QStringLiteral("brandSubtitle"));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_name);
    texts->addWidget(m_subtitle);

    auto *layout = new QHBoxLayout(this);
    // The top margin of 6 matches the y offset where paintEvent draws the icon.
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(11);
    layout->addSpacing(iconSide);
    layout->addLayout(texts, 1);
    // 46 + 6 = 52: the icon plus the top margin.
    setFixedHeight(iconSide + 6);
    setAccessibleName(QStringLiteral("Velmora"));
}

QString BrandHeader::subtitleText(qint64 total)
{
    return Formatting::count(total) + QStringLiteral(" conversions, all offline");
}

void BrandHeader::setTotal(qint64 total)
{
    m_subtitle->setText(subtitleText(total));
    // Screen readers get the same text as the subtitle.
    setAccessibleDescription(m_subtitle->text());
}

QString BrandHeader::subtitle() const { return m_subtitle->text(); }

void BrandHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Asking for the pixmap at the device pixel ratio keeps it sharp on high-density screens.
    painter.drawPixmap(QRect(0, 6, iconSide, iconSide), IconCache::applicationPixmap(iconSide, devicePixelRatioF()));
}
