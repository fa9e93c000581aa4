#include "views/browser/SearchControlBar.h"

#include "app/ConverterViewModel.h"
#include "core/catalog/ConversionKindFilter.h"
#include "views/kit/CardFrame.h"
#include "views/kit/SegmentedControl.h"
#include "views/kit/SymbolView.h"
#include "views/kit/ThemedIcon.h"

#include <QEvent>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int pickerWidth = 300;
constexpr int barSpacing = 10;
constexpr int symbolSize = 13;

} // namespace

SearchControlBar::SearchControlBar(ConverterViewModel *model, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_box(new CardFrame),
      m_field(new QLineEdit),
      m_clear(new QToolButton),
      m_kind(new SegmentedControl({QStringLiteral("All"), QStringLiteral("Direct"), QStringLiteral("Multi-stage"),
                                   QStringLiteral("Same")}))
{
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setAccessibleName(QStringLiteral("Search"));
    m_field->setPlaceholderText(QStringLiteral("Search formats, e.g. mp4 gif"));
    m_field->setFrame(false);
    // Files dragged over the field are for the window, not text for the field.
    m_field->setAcceptDrops(false);
    QPalette clear = m_field->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(clear);
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) { m_model->setSearchText(text); });

    m_clear->setObjectName(QStringLiteral("clearSearchButton"));
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    m_clear->setToolTip(QStringLiteral("Clear search"));
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::ArrowCursor);
    m_clear->setFocusPolicy(Qt::NoFocus);
    ThemedIcon::attach(m_clear, QStringLiteral("xmark.circle.fill"), Theme::Role::secondaryText, symbolSize);
    connect(m_clear, &QToolButton::clicked, this, [this] { m_model->setSearchText(QString()); });

    auto *boxLayout = new QHBoxLayout(m_box);
    boxLayout->setContentsMargins(10, 5, 6, 5);
    boxLayout->setSpacing(8);
    boxLayout->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), Theme::Role::secondaryText, symbolSize));
    boxLayout->addWidget(m_field, 1);
    boxLayout->addWidget(m_clear);
    m_box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_kind->setObjectName(QStringLiteral("kindPicker"));
    m_kind->setAccessibleName(QStringLiteral("Kind"));
    m_kind->setFixedWidth(pickerWidth);
    connect(m_kind, &SegmentedControl::activated, this,
            [this](int index) { m_model->setKindFilter(allConversionKindFilters().value(index)); });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(barSpacing);
    layout->addWidget(m_box, 1);
    layout->addWidget(m_kind);
    m_kind->setFixedHeight(qMax(m_box->sizeHint().height(), m_kind->sizeHint().height()));
    m_box->setFixedHeight(m_kind->height());
}

// The picker keeps its width where the search box still has room for its
// placeholder; in a narrow window (large text, a small screen) it gives up
// room down to what its titles need, so the box is not left a sliver. Where
// even that leaves the box too short for its placeholder, the picker goes
// below the box, across the bar's width.
void SearchControlBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QMargins margins = m_box->layout()->contentsMargins();
    // The line edit keeps a few pixels of its own around the text.
    const int boxNeeds = margins.left() + margins.right() + symbolSize + m_box->layout()->spacing()
                         + m_field->fontMetrics().horizontalAdvance(m_field->placeholderText()) + 8;
    const int fitting = std::min(m_kind->fittingWidth(), pickerWidth);
    const int beside = this->width() - barSpacing - boxNeeds;
    const bool stacked = beside < fitting;
    auto *layout = static_cast<QBoxLayout *>(this->layout());
    const QBoxLayout::Direction direction = stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (layout->direction() != direction)
        layout->setDirection(direction);
    const int least = stacked ? fitting : std::clamp(beside, fitting, pickerWidth);
    const int most = stacked ? QWIDGETSIZE_MAX : least;
    if (m_kind->minimumWidth() != least || m_kind->maximumWidth() != most) {
        m_kind->setMinimumWidth(least);
        m_kind->setMaximumWidth(most);
    }
}

void SearchControlBar::refresh()
{
    const QString &text = m_model->searchText();
    if (m_field->text() != text) {
        const QSignalBlocker blocker(m_field);
        m_field->setText(text);
    }
    m_clear->setVisible(!text.isEmpty());
    m_kind->setCurrentIndex(int(allConversionKindFilters().indexOf(m_model->kindFilter())));
}

bool SearchControlBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = event->type() == QEvent::FocusIn;
        m_box->setStroke(focused ? Theme::Role::accent : Theme::Role::cardStroke, focused ? 1.5 : 1);
    }
    // Down, or Return to end the search, goes on in the list at the picked row.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit moveToList();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
