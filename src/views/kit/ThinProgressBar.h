#pragma once

#include "views/kit/Theme.h"

#include <QTimer>
#include <QWidget>
#include <optional>

// A thin rounded progress bar: determinate with a fraction 0...1, or
// indeterminate (a segment sliding back and forth) without one.
class ThinProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ThinProgressBar(QWidget *parent = nullptr);

    // None makes the bar indeterminate.
    void setValue(std::optional<double> fraction);
    std::optional<double> value() const { return m_value; }
    void setTint(Theme::Role role);
    Theme::Role tint() const { return m_tint; }

    QSize sizeHint() const override { return {120, 6}; }
    QSize minimumSizeHint() const override { return {20, 6}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateTimer();

    std::optional<double> m_value = 0.0;
    Theme::Role m_tint = Theme::Role::accent;
    int m_phase = 0;
    QTimer m_timer;
};
