/*
 * Builds a one-row header widget: an accent symbol, a headline title, a stretch, and a
 * right-aligned secondary caption that starts hidden. Whether the caption is hidden, not what text
 * it holds, records whether a trailing value is set, and trailing() reads that back.
 */
#include "views/shared/SectionHeader.h"

#include "views/kit/SymbolView.h"
#include "views/kit/TextLabel.h"

#include <QHBoxLayout>

SectionHeader::SectionHeader(const QString &title, const QString &symbol, QWidget *parent)
    : QWidget(parent),
      m_symbol(new SymbolView(symbol, Theme::Role::accent, 14, this)),
      m_title(new TextLabel(title, Theme::TextStyle::headline, Theme::Role::primaryText, this)),
      m_trailing(new TextLabel(Theme::TextStyle::caption, Theme::Role::secondaryText, this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_symbol);
    layout->addWidget(m_title);
    layout->addStretch(1);
    layout->addWidget(m_trailing);
    // The caption stays hidden until setTrailing is given a value, so a new header reports no
    // trailing caption.
    m_trailing->hide();
    m_trailing->setObjectName(QStringLiteral("trailing"));
    setAccessibleName(title);
}

QString SectionHeader::title() const { return m_title->text(); }

void SectionHeader::setTrailing(const std::optional<QString> &trailing)
{
    m_trailing->setVisible(trailing.has_value());
    m_trailing->setText(trailing.value_or(QString()));
}

std::optional<QString> SectionHeader::trailing() const
{
    // isHidden reports only an explicit hide, unlike isVisible, which is also false while the
    // header's window is not shown. The answer therefore does not depend on the header being on
    // screen.
    if (m_trailing->isHidden())
        return std::nullopt;
    return m_trailing->text();
}
