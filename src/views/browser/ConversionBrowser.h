#pragma once

#include "core/catalog/ConversionCategory.h"

#include <QUrl>
#include <QWidget>
#include <optional>

class BrowserStatsStrip;
class CardFrame;
class ConversionListModel;
class ConverterViewModel;
class PlaceholderView;
class QListView;
class QPushButton;
class SearchControlBar;
class TextLabel;

// The middle pane: the conversions that pass the filters, with counts over
// them, the search and kind filters, and the choice of the conversion to run.
class ConversionBrowser final : public QWidget {
    Q_OBJECT
public:
    explicit ConversionBrowser(ConverterViewModel *model, QWidget *parent = nullptr);

    void refresh();
    QListView *list() const { return m_list; }
    SearchControlBar *searchBar() const { return m_search; }

    static QString headerTitle(const std::optional<QUrl> &selectedFile, ConversionCategory category);
    static bool isFilterSet(const ConverterViewModel &model);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void selectionChangedByUser();

    ConverterViewModel *m_model;
    TextLabel *m_title;
    TextLabel *m_caption;
    QPushButton *m_reset;
    BrowserStatsStrip *m_stats;
    SearchControlBar *m_search;
    CardFrame *m_listBox;
    QListView *m_list;
    ConversionListModel *m_rows;
    PlaceholderView *m_placeholder;
    bool m_updatingSelection = false;
};
