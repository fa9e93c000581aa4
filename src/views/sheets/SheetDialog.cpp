/*
 * Sizes and runs a window-modal sheet dialog. The constructor fixes the designed width and, when
 * given, the height; setVisible calls fitToScreen before each show, which clamps that size to
 * room(), the screen's available area less the window frame. After keepDesignedSize, room() stops
 * bounding anything, so every later fit keeps the designed size. settleButtonRoles runs on each
 * show and on each setDefaultButton, so Return reaches only m_defaultButton. makeHeader builds a
 * title row whose Done button accepts the dialog.
 */
#include "views/sheets/SheetDialog.h"

#include "views/kit/TextLabel.h"
#include "views/window/WindowFit.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

SheetDialog::SheetDialog(int width, std::optional<int> height, QWidget *parent)
    : QDialog(parent), m_designed(width, height.value_or(0))
{
    setWindowModality(Qt::WindowModal);
    setModal(true);
    if (height)
        setFixedSize(width, *height);
    else
        setFixedWidth(width);
}

QSize SheetDialog::room() const
{
    // A sheet opens over its window, on that window's screen.
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen();
    // With no screen, or when the designed size is kept, the largest widget size is returned, so
    // the boundedTo and qMin calls in fitToScreen leave the designed size as it is.
    if (!screen || m_keepsDesignedSize)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    // Before the first show the dialog may have no native window, or one that reports no frame
    // yet, so WindowFit::assumedFrame is subtracted instead.
    if (frame.isNull())
        frame = WindowFit::assumedFrame;
    // expandedTo keeps the room at least 1×1, so a fixed size taken from it is never zero.
    return WindowFit::room(screen->availableGeometry(), frame, 0).expandedTo(QSize(1, 1));
}

void SheetDialog::keepOnScreen()
{
    const QScreen *screen = isVisible() ? this->screen() : nullptr;
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect frame = frameGeometry();
    if (available.contains(frame))
        return;
    // Example: available left 0, right 1439, frame width 600, frame left 1000: the upper bound is
    // 1440 − 600 = 840, so x becomes 840. qMax keeps the bound at or right of the left edge when
    // the frame is wider than the screen, which pins the frame to the left edge.
    const int x = qBound(available.left(), frame.left(), qMax(available.left(), available.right() + 1 - frame.width()));
    const int y = qBound(available.top(), frame.top(), qMax(available.top(), available.bottom() + 1 - frame.height()));
    // move() sets the widget position, not the frame's, so the frame's offset is applied to pos().
    move(pos() + QPoint(x - frame.left(), y - frame.top()));
}

void SheetDialog::fitToScreen()
{
    const QSize room = this->room();
    // A designed height means both sides are fixed, and each is bounded by the room.
    if (m_designed.height() > 0) {
        setFixedSize(m_designed.boundedTo(room));
        return;
    }
    setFixedWidth(qMin(m_designed.width(), room.width()));
    // A height its content fixed already, or the content's height to come.
    if (minimumHeight() == maximumHeight())
        setFixedHeight(qMin(height(), room.height()));
    else
        setMaximumHeight(room.height());
}

void SheetDialog::keepDesignedSize()
{
    // Set before fitting, so this fit already sees the unbounded room.
    m_keepsDesignedSize = true;
    fitToScreen();
}

void SheetDialog::setVisible(bool visible)
{
    // Sized for the screen before the dialog is placed over its window.
    if (visible && !isVisible())
        fitToScreen();
    QDialog::setVisible(visible);
}

void SheetDialog::setDefaultButton(QPushButton *button)
{
    m_defaultButton = button;
    // Applied at once, so a change made while the sheet is shown takes effect without waiting for
    // the next showEvent.
    settleButtonRoles();
}

void SheetDialog::addSharedActions(const QList<QAction *> &actions)
{
    // Null actions and actions already on the dialog are skipped, so calling this more than once
    // adds no duplicates.
    for (QAction *action : actions)
        if (action && !this->actions().contains(action))
            addAction(action);
}

SheetDialog::Header SheetDialog::makeHeader(const QString &title, QWidget *subtitle)
{
    auto *header = new QHBoxLayout;
    auto *label = new TextLabel(title, Theme::TextStyle::title2);
    label->setTextStyle(Theme::TextStyle::title2, QFont::DemiBold);
    if (subtitle) {
        auto *titles = new QVBoxLayout;
        titles->setSpacing(4);
        titles->addWidget(label);
        titles->addWidget(subtitle);
        header->addLayout(titles, 1);
    } else {
        header->addWidget(label);
        header->addStretch();
    }
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setAccessibleName(done->text());
    // With a subtitle the header is two lines tall, and AlignTop keeps the button level with the
    // title.
    header->addWidget(done, 0, subtitle ? Qt::AlignTop : Qt::Alignment());
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    return {header, done};
}

void SheetDialog::showEvent(QShowEvent *event)
{
    // Runs on each show so that buttons added after setDefaultButton also lose their
    // automatic-default role.
    settleButtonRoles();
    QDialog::showEvent(event);
}

void SheetDialog::settleButtonRoles()
{
    for (QPushButton *button : findChildren<QPushButton *>()) {
        // Without this, QDialog lets a focused push button take Return, and Return would no longer
        // go to the chosen default only.
        button->setAutoDefault(false);
        button->setDefault(button == m_defaultButton);
    }
}
