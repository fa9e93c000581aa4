#pragma once

#include <QScrollArea>

// The scrolling part of a sheet: no frame, the sheet's own background, a
// content widget as wide as the view that only scrolls vertically.
class SheetScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit SheetScrollArea(QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

private:
    QWidget *m_content;
};
