#pragma once

#include <QScrollArea>

// The scrolling part of a sheet: no frame, the sheet's own background, a
// content widget as wide as the view that only scrolls vertically.
class SheetScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit SheetScrollArea(QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

    // Asks for the whole content's height at the full width of the sheet's
    // layout, so a sheet whose height follows its content shows it all
    // where the screen has room, and scrolls it where it has not.
    void setHintsWholeContent(bool whole);
    QSize sizeHint() const override;

private:
    QWidget *m_content;
    bool m_hintsWholeContent = false;
};
