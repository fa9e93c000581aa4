#pragma once

#include "views/kit/CardFrame.h"

// The empty queue's invitation: a dashed card that opens the file panel when
// clicked (or Space/Return with focus) and takes a drop like the window does.
// While a drag hovers it, its border thickens in the accent colour.
class EmptyDropZone final : public CardFrame {
    Q_OBJECT
public:
    explicit EmptyDropZone(QWidget *parent = nullptr);

    void setDropTargeted(bool targeted);
    bool isDropTargeted() const { return m_targeted; }

signals:
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_targeted = false;
};
