#pragma once

#include "core/catalog/CatalogReadinessSummary.h"

#include <QWidget>

class Spinner;
class TextLabel;
class ThinProgressBar;

// How much of the catalog works on this computer now: a percentage, a bar
// (green above three quarters, orange otherwise) and the counts.
class ReadinessMiniCard final : public QWidget {
    Q_OBJECT
public:
    explicit ReadinessMiniCard(QWidget *parent = nullptr);

    void display(const CatalogReadinessSummary &summary, bool isScanning);

    static double readyFraction(const CatalogReadinessSummary &summary);
    static QString countsText(const CatalogReadinessSummary &summary);

private:
    TextLabel *m_figure;
    Spinner *m_spinner;
    ThinProgressBar *m_bar;
    TextLabel *m_counts;
};
