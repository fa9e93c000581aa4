#pragma once

#include "core/catalog/CategoryStat.h"

#include <QList>
#include <QWidget>

class BrandHeader;
class CategoryListModel;
class ConverterViewModel;
class QListView;
class QPushButton;
class ReadinessMiniCard;
class SidebarEnginePanel;

// The left pane: brand, readiness of the catalog, the categories that filter
// the browser, the engines panel and the Settings and Legal buttons.
class CategorySidebar final : public QWidget {
    Q_OBJECT
public:
    explicit CategorySidebar(ConverterViewModel *model, QWidget *parent = nullptr);

    void refresh();
    QListView *categoryList() const { return m_list; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void categoryChosen(const QModelIndex &index);
    void fitListToRows();
    // The fewest category rows the list shows in a short window.
    static constexpr int shortestRows = 3;

    ConverterViewModel *m_model;
    BrandHeader *m_brand;
    ReadinessMiniCard *m_readiness;
    CategoryListModel *m_categories;
    QListView *m_list;
    SidebarEnginePanel *m_engines;
    QPushButton *m_settings;
    QPushButton *m_legal;
    // The catalog never changes after start, so neither do its category counts.
    QList<CategoryStat> m_stats;
    bool m_updatingSelection = false;
};
