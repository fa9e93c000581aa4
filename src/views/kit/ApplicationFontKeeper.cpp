/*
 * Keeps the application font fixed at one chosen font. keep() finds or creates a single keeper as
 * a direct child of the application, stores the font and applies it. The keeper's event filter
 * notices application font changes and, when the font differs from the stored one, queues
 * restore() to set it back.
 */
#include "views/kit/ApplicationFontKeeper.h"

#include <QApplication>
#include <QEvent>

ApplicationFontKeeper::ApplicationFontKeeper(QApplication &application) : QObject(&application)
{
    setObjectName(QStringLiteral("applicationFontKeeper"));
    application.installEventFilter(this);
}

void ApplicationFontKeeper::keep(QApplication &application, const QFont &font)
{
    // An existing keeper is reused, so repeated calls do not stack up event filters.
    auto *keeper = application.findChild<ApplicationFontKeeper *>(QString(), Qt::FindDirectChildrenOnly);
    if (!keeper)
        keeper = new ApplicationFontKeeper(application);
    keeper->m_font = font;
    QApplication::setFont(font);
}

bool ApplicationFontKeeper::eventFilter(QObject *watched, QEvent *event)
{
    // Not from inside the change: whoever set the font finishes first.
    if (watched == parent() && event->type() == QEvent::ApplicationFontChange && !m_restorePending
        && QApplication::font() != m_font) {
        m_restorePending = true;
        // The queued call runs restore() after the current change finishes. m_restorePending
        // allows only one queued restore at a time.
        QMetaObject::invokeMethod(this, &ApplicationFontKeeper::restore, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void ApplicationFontKeeper::restore()
{
    m_restorePending = false;
    // Checked again, because the font may already be back by the time restore() runs.
    if (QApplication::font() != m_font)
        QApplication::setFont(m_font);
}
