#pragma once

#include <QTimer>
#include <QWidget>

// A small indeterminate activity indicator: a ring of fading spokes that
// turns while the widget is visible.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int diameter = 16, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }
    // Paints one frame of the indicator into `rect` (delegates use it).
    static void paintFrame(QPainter &painter, const QRectF &rect, const QColor &color, int frame);
    static constexpr int frameCount = 12;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    int m_frame = 0;
    QTimer m_timer;
};
