#pragma once

#include <QWidget>

class BrowserMetric;
class ConverterViewModel;

// Four tiles counting the listed conversions: shown, ready, built in and
// needing an engine (unsupported ones count only as shown).
class BrowserStatsStrip final : public QWidget {
    Q_OBJECT
public:
    explicit BrowserStatsStrip(ConverterViewModel *model, QWidget *parent = nullptr);

    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Leaves the tiles' symbols out when a caption or number would be cut
    // beside them (a narrow window, large text).
    void fitSymbols();

    ConverterViewModel *m_model;
    BrowserMetric *m_shown;
    BrowserMetric *m_ready;
    BrowserMetric *m_builtIn;
    BrowserMetric *m_needEngine;
};
