#pragma once

// Helpers for tests that show the main window offscreen.
#include "views/window/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>

namespace ViewTest {

// Shows the window at its default size, active, and lets it lay out and paint.
inline void showWindow(MainWindow &window)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // In front, as a user sees it: a window in the background draws inactive.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.flushRefresh();
    QApplication::processEvents();
}

// The window as drawn now, after any pending refresh.
inline QImage grab(MainWindow &window)
{
    window.flushRefresh();
    QApplication::processEvents();
    return window.grab().toImage();
}

// The colour at a widget's point, in window image coordinates.
inline QColor pixelAt(const QImage &image, const QWidget *widget, const QPoint &point, const QWidget *window)
{
    const QPoint inWindow = widget->mapTo(window, point);
    const qreal dpr = image.devicePixelRatio();
    return image.pixelColor(QPoint(qRound(inWindow.x() * dpr), qRound(inWindow.y() * dpr)));
}

// True when two colours differ by at most `tolerance` in every channel.
inline bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace ViewTest
