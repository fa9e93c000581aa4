#include "views/sidebar/CategorySidebar.h"

#include "app/ConverterViewModel.h"
#include "views/kit/Theme.h"
#include "views/kit/ThemedIcon.h"
#include "views/sidebar/BrandHeader.h"
#include "views/sidebar/CategoryListModel.h"
#include "views/sidebar/CategoryRowDelegate.h"
#include "views/sidebar/ReadinessMiniCard.h"
#include "views/sidebar/SidebarEnginePanel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

CategorySidebar::CategorySidebar(ConverterViewModel *model, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_brand(new BrandHeader),
      m_readiness(new ReadinessMiniCard),
      m_categories(new CategoryListModel(this)),
      m_list(new QListView),
      m_engines(new SidebarEnginePanel(model)),
      m_settings(new QPushButton(QStringLiteral("Settings"))),
      m_legal(new QPushButton(QStringLiteral("Legal")))
{
    setObjectName(QStringLiteral("sidebar"));
    setAccessibleName(QStringLiteral("Categories"));
    m_stats = m_model->categoryStats(m_model->catalog().conversions);
    m_categories->setStats(m_stats);

    m_list->setObjectName(QStringLiteral("categoryList"));
    m_list->setAccessibleName(QStringLiteral("Categories"));
    m_list->setModel(m_categories);
    m_list->setItemDelegate(new CategoryRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(2);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A short list scrolls by wheel and keys; a bar would squeeze its rows.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    QPalette clear = m_list->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_list->setPalette(clear);
    fitListToRows();
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(m_list, &QListView::clicked, this, &CategorySidebar::categoryChosen);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // Clicks arrive through clicked(); this carries the arrow keys.
                if (!m_updatingSelection && QGuiApplication::mouseButtons() == Qt::NoButton)
                    categoryChosen(current);
            });

    m_settings->setObjectName(QStringLiteral("settingsButton"));
    m_settings->setAccessibleName(QStringLiteral("Settings"));
    ThemedIcon::attach(m_settings, QStringLiteral("gearshape"));
    connect(m_settings, &QPushButton::clicked, this, [this] { m_model->setActiveSheet(ActiveSheet::preferences()); });
    m_legal->setObjectName(QStringLiteral("legalButton"));
    m_legal->setAccessibleName(QStringLiteral("Legal"));
    ThemedIcon::attach(m_legal, QStringLiteral("info.circle"));
    connect(m_legal, &QPushButton::clicked, this, [this] { m_model->setActiveSheet(ActiveSheet::legal()); });

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    bottom->addWidget(m_settings, 1);
    bottom->addWidget(m_legal, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(m_brand);
    layout->addWidget(m_readiness);
    // The list takes the height its rows need first; what is left goes to
    // the gap above the engines.
    layout->addWidget(m_list, 1);
    layout->addStretch(0);
    layout->addSpacing(0);
    layout->addWidget(m_engines);
    layout->addLayout(bottom);
    setFixedWidth(262);

    setTabOrder(m_list, m_engines);
}

void CategorySidebar::categoryChosen(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    m_model->setSelectedCategory(ConversionCategory(index.data(CategoryListModel::CategoryRole).toInt()));
}

// Every category shows without scrolling where the sidebar has the height;
// in a short window the list gives up rows (down to a few, then it scrolls)
// before the engines and the buttons below it leave the window. QListView
// keeps its spacing on both sides of each row; the row height follows the
// theme's fonts, which can change after the sidebar is built.
void CategorySidebar::fitListToRows()
{
    const int spacing = m_list->spacing();
    const int row = CategoryRowDelegate::rowHeight() + 2 * spacing;
    const int rows = int(m_stats.size());
    m_list->setMaximumHeight(rows * row + 2 * spacing);
    m_list->setMinimumHeight(std::min(rows, shortestRows) * row + 2 * spacing);
}

void CategorySidebar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::PaletteChange)
        fitListToRows();
    QWidget::changeEvent(event);
}

void CategorySidebar::refresh()
{
    fitListToRows();
    m_brand->setTotal(m_model->catalog().conversions.size());
    m_readiness->display(m_model->catalogSummary(), m_model->isScanningEngines());
    m_engines->refresh();

    const int row = m_categories->rowOf(m_model->selectedCategory());
    const QModelIndex wanted = m_categories->index(row);
    if (m_list->currentIndex() != wanted || !m_list->selectionModel()->isSelected(wanted)) {
        m_updatingSelection = true;
        m_list->selectionModel()->setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect);
        m_updatingSelection = false;
    }
}

void CategorySidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(Theme::Role::controlBackground, palette()));
}
