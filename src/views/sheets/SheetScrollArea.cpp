/*
 * Wraps a sheet's content widget in a vertical-only scroll area. When asked, it reports a size
 * hint tall enough to show the whole content at the width the sheet's layout will give it.
 */
#include "views/sheets/SheetScrollArea.h"

#include <QLayout>

// The content starts without a parent; setWidget then makes the scroll area its owner.
SheetScrollArea::SheetScrollArea(QWidget *parent) : QScrollArea(parent), m_content(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    // Resizable content always matches the viewport's width, which is the width heightForWidth is
    // asked about below.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    setWidget(m_content);
}

void SheetScrollArea::setHintsWholeContent(bool whole)
{
    m_hintsWholeContent = whole;
    // Tells the sheet's layout to ask for sizeHint again.
    updateGeometry();
}

QSize SheetScrollArea::sizeHint() const
{
    QSize hint = QScrollArea::sizeHint();
    if (!m_hintsWholeContent)
        return hint;
    // The width the sheet's layout gives it, known before the sheet is
    // first laid out: the sheet's, less the layout's margins.
    int outer = width();
    if (const QWidget *sheet = parentWidget(); sheet && sheet->layout()) {
        const QMargins margins = sheet->layout()->contentsMargins();
        outer = sheet->contentsRect().width() - margins.left() - margins.right();
    }
    // Example: the sheet's contents are 640 wide with margins of 20 each side, so outer is 600;
    // with NoFrame, frameWidth is 0 and inner is 600. qMax keeps inner at least 1.
    const int inner = qMax(1, outer - 2 * frameWidth());
    // Content without height-for-width falls back to its size hint's height.
    const int content = m_content->hasHeightForWidth() ? m_content->heightForWidth(inner) : m_content->sizeHint().height();
    hint.setHeight(content + 2 * frameWidth());
    return hint;
}
