#pragma once

#include "views/kit/Theme.h"

#include <QWidget>

// One symbol, tinted in a colour role, centred in a box of its own width.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString &symbol, Theme::Role role, int size, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }
    void setColorRole(Theme::Role role);
    Theme::Role colorRole() const { return m_role; }
    // The box the symbol is centred in (defaults to the symbol's size).
    void setBoxWidth(int width);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    Theme::Role m_role;
    int m_size;
    int m_boxWidth;
};
