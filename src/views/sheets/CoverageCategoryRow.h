#pragma once

#include "core/catalog/CategoryReadinessStat.h"

#include <QWidget>

class SymbolView;
class TextLabel;
class ThinProgressBar;

// One category of the coverage report: its symbol and title, the share of
// its conversions that are ready as a bar and a percentage, and the counts.
class CoverageCategoryRow : public QWidget {
    Q_OBJECT
public:
    explicit CoverageCategoryRow(QWidget *parent = nullptr);

    void refresh(const CategoryReadinessStat &stat);

    // Ready over total; 0 for an empty category.
    static double readyShare(const CatalogReadinessSummary &summary);
    // "12 ready (5 built into macOS), 3 need an engine, 1 unsupported".
    static QString countsLine(const CatalogReadinessSummary &summary);

private:
    SymbolView *m_symbol;
    TextLabel *m_title;
    TextLabel *m_percent;
    ThinProgressBar *m_bar;
    TextLabel *m_counts;
};
