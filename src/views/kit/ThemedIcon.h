#pragma once

#include "views/kit/Theme.h"

#include <QObject>

class QAbstractButton;

// Gives a button a tinted symbol and tints it again whenever the button's
// palette changes (light and dark switch), with a dimmed copy for the
// disabled state.
class ThemedIcon final : public QObject {
    Q_OBJECT
public:
    static void attach(QAbstractButton *button, const QString &symbol, Theme::Role role = Theme::Role::primaryText,
                       int size = 14);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ThemedIcon(QAbstractButton *button, const QString &symbol, Theme::Role role, int size);
    void apply();

    QAbstractButton *m_button;
    QString m_symbol;
    Theme::Role m_role;
    int m_size;
};
