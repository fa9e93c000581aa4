#pragma once

#include <QStringList>
#include <QWidget>

// A row of mutually exclusive segments. The current segment is set by the
// views without any signal; `activated` fires only when the user picks a
// segment (click, or the arrow keys while it has focus).
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList &titles, QWidget *parent = nullptr);

    int count() const { return int(m_titles.size()); }
    QString title(int index) const { return m_titles.value(index); }
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    // The rectangle of one segment, in widget coordinates.
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    // The narrowest width that shows every title whole.
    int fittingWidth() const;
    QSize minimumSizeHint() const override;

signals:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Each title's width as drawn when selected.
    QList<int> titleWidths() const;
    int segmentAt(const QPoint &position) const;
    void pick(int index);
    void updateAccessibleDescription();

    QStringList m_titles;
    int m_current = 0;
    int m_hovered = -1;
};
