#pragma once

#include <QFont>
#include <QObject>

class QApplication;

// Keeps the application font the one Theme::apply chose, so that every
// control without a font of its own shows it. A desktop platform theme may
// set its own application font after ours: qt6ct does so once the event loop
// runs and again whenever its settings change, and push buttons and fields
// would take the theme's font while labels, which set theirs, keep ours.
// Ours is put back on the next turn of the event loop; setting the
// application font also drops the theme's fonts per widget class.
class ApplicationFontKeeper final : public QObject {
    Q_OBJECT
public:
    // Keeps `font` for `application` from now on (one keeper per
    // application, made on first use).
    static void keep(QApplication &application, const QFont &font);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ApplicationFontKeeper(QApplication &application);
    void restore();

    QFont m_font;
    bool m_restorePending = false;
};
