/*
 * Builds the middle pane: a header with title, caption and a Reset Filters button, the statistics
 * strip, the search bar, and the list of conversions in a card with a placeholder laid over it
 * when empty. refresh pulls everything from the view model, syncs the list model and mirrors the
 * model's chosen conversion into the list's selection. A choice made in the list goes the other
 * way through selectionChangedByUser, and m_updatingSelection keeps refresh's own selection
 * changes from being sent back. An event filter keeps the placeholder's geometry, the row layout
 * and the focus painting in step with the list.
 */
#include "views/browser/ConversionBrowser.h"

#include "app/ConverterViewModel.h"
#include "views/browser/BrowserStatsStrip.h"
#include "views/browser/ConversionListModel.h"
#include "views/browser/ConversionRowDelegate.h"
#include "views/browser/SearchControlBar.h"
#include "views/kit/CardFrame.h"
#include "views/kit/SegmentedControl.h"
#include "views/kit/PlaceholderView.h"
#include "views/kit/TextLabel.h"
#include "views/shared/CategoryPresentation.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

ConversionBrowser::ConversionBrowser(ConverterViewModel *model, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_title(new TextLabel(Theme::TextStyle::title2)),
      m_caption(new TextLabel(Theme::TextStyle::caption, Theme::Role::secondaryText)),
      m_reset(new QPushButton(QStringLiteral("Reset Filters"))),
      m_stats(new BrowserStatsStrip(model)),
      m_search(new SearchControlBar(model)),
      m_listBox(new CardFrame),
      m_list(new QListView),
      m_rows(new ConversionListModel(model, this)),
      m_placeholder(new PlaceholderView(QStringLiteral("magnifyingglass"), QStringLiteral("No conversions"),
                                        QStringLiteral("Try another category, type or search.")))
{
    setObjectName(QStringLiteral("browser"));
    setAccessibleName(QStringLiteral("Conversions"));
    m_title->setTextStyle(Theme::TextStyle::title2, QFont::DemiBold);
    m_title->setObjectName(QStringLiteral("browserTitle"));
    m_caption->setObjectName(QStringLiteral("browserCaption"));
    m_reset->setObjectName(QStringLiteral("resetFiltersButton"));
    m_reset->setAccessibleName(QStringLiteral("Reset Filters"));
    m_reset->setFont(Theme::font(Theme::TextStyle::callout));
    // The button's visibility follows on the next refresh, through isFilterSet.
    connect(m_reset, &QPushButton::clicked, this, [this] { m_model->resetFilters(); });

    m_list->setObjectName(QStringLiteral("conversionList"));
    m_list->setAccessibleName(QStringLiteral("Conversions"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new ConversionRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    // A transparent base lets the card's background show behind the rows.
    QPalette clear = m_list->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_list->setPalette(clear);
    // The list is watched for focus and show, its viewport for width changes, the card for
    // resizes.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    // Connected after setModel, which gives the view a new selection model.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ConversionBrowser::selectionChangedByUser);

    auto *boxLayout = new QVBoxLayout(m_listBox);
    boxLayout->setContentsMargins(4, 4, 4, 4);
    boxLayout->addWidget(m_list);
    // A child of the card but outside its layout, so it lies over the list; its geometry is set by
    // hand.
    m_placeholder->setParent(m_listBox);
    m_placeholder->setObjectName(QStringLiteral("noConversionsPlaceholder"));
    m_placeholder->hide();
    m_listBox->installEventFilter(this);

    connect(m_search, &SearchControlBar::moveToList, this, [this] { m_list->setFocus(Qt::TabFocusReason); });

    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(m_title);
    titles->addWidget(m_caption);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addLayout(titles, 1);
    header->addWidget(m_reset, 0, Qt::AlignTop);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);
    layout->addLayout(header);
    layout->addWidget(m_stats);
    layout->addWidget(m_search);
    layout->addWidget(m_listBox, 1);

    // Tab goes from the search field to the kind picker and then to the list.
    setTabOrder(m_search->searchField(), m_search->kindPicker());
    setTabOrder(m_search->kindPicker(), m_list);
}

QString ConversionBrowser::headerTitle(const std::optional<QUrl> &selectedFile, ConversionCategory category)
{
    if (!selectedFile) {
        if (category == ConversionCategory::all)
            return QStringLiteral("All Conversions");
        return CategoryPresentation::title(category);
    }
    // A file "/tmp/Photo.HEIC" gives "Convert .heic", with a category "Convert .heic: " and the
    // category's title.
    QString title = QStringLiteral("Convert .") + QFileInfo(selectedFile->path()).suffix().toLower();
    if (category != ConversionCategory::all)
        title += QStringLiteral(": ") + CategoryPresentation::title(category);
    return title;
}

bool ConversionBrowser::isFilterSet(const ConverterViewModel &model)
{
    // Any of the three filters away from its default shows Reset Filters.
    return model.selectedCategory() != ConversionCategory::all || model.kindFilter() != ConversionKindFilter::all ||
           !model.searchText().isEmpty();
}

void ConversionBrowser::refresh()
{
    m_title->setText(headerTitle(m_model->selectedFile(), m_model->selectedCategory()));
    m_caption->setText(m_model->scopedSummary());
    m_reset->setVisible(isFilterSet(*m_model));
    m_stats->refresh();
    m_search->refresh();

    // Set before sync, since a reset and the selection calls below emit selectionChanged, which
    // must not go back to the model.
    m_updatingSelection = true;
    // A replaced list starts at its top, or at its selected row below.
    if (m_rows->sync())
        m_list->scrollToTop();
    const std::optional<QString> &selected = m_model->selectedConversionID();
    // An id that is not among the visible rows gives −1, an invalid index, and the selection is
    // cleared.
    const int row = selected ? m_rows->rowOf(*selected) : -1;
    const QModelIndex wanted = m_rows->index(row);
    QItemSelectionModel *selection = m_list->selectionModel();
    if (!wanted.isValid()) {
        // Cleared only when something is there, so an unchanged refresh sends no signals.
        if (selection->hasSelection() || selection->currentIndex().isValid())
            selection->clear();
    } else if (selection->currentIndex() != wanted || !selection->isSelected(wanted)) {
        selection->setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect);
        // The model chose it: bring it to the middle when it is out of sight.
        if (!m_list->viewport()->rect().contains(m_list->visualRect(wanted)))
            m_list->scrollTo(wanted, QAbstractItemView::PositionAtCenter);
    }
    m_updatingSelection = false;

    // The placeholder's geometry is set here too, as the card may not have been resized since it
    // was last hidden.
    const bool empty = m_rows->rowCount() == 0;
    m_placeholder->setVisible(empty);
    if (empty)
        m_placeholder->setGeometry(m_listBox->rect());
}

void ConversionBrowser::selectionChangedByUser()
{
    if (m_updatingSelection)
        return;
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    // A cleared selection leaves the model's chosen conversion as it was.
    if (rows.isEmpty())
        return;
    // The list allows one row, so the first selected row is the choice.
    m_model->setSelectedConversionID(m_rows->idAt(rows.first().row()));
}

bool ConversionBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_listBox && event->type() == QEvent::Resize)
        m_placeholder->setGeometry(m_listBox->rect());
    // A list view lays its rows out again when it grows or shrinks along
    // them only; rows as wide as the list need it when the width changes too
    // (the window fitted to a small screen, a pane narrowed, the scroll bar
    // shown or hidden).
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        // After the event: the view may be inside its own layout pass.
        if (resize->size().width() != resize->oldSize().width())
            QTimer::singleShot(0, m_list, [list = m_list] { list->doItemsLayout(); });
    }
    // The rows are drawn again when the list gains or loses focus.
    if (watched == m_list && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_list->viewport()->update();
    // Shown for the first time, the list centres the selection it was given
    // while it had no size yet.
    if (watched == m_list && event->type() == QEvent::Show && m_list->currentIndex().isValid())
        m_list->scrollTo(m_list->currentIndex(), QAbstractItemView::PositionAtCenter);
    // Events are only watched, never consumed.
    return QWidget::eventFilter(watched, event);
}
