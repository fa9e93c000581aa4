#pragma once

#include "views/kit/Theme.h"

#include <QWidget>

// A capsule with a symbol and one line of text in one colour. The text
// shrinks to 0.78 of its size before it is truncated; it never wraps.
class StatusBadge : public QWidget {
    Q_OBJECT
public:
    explicit StatusBadge(QWidget *parent = nullptr);

    void setBadge(const QString &text, const QString &symbol, Theme::Role color);
    QString text() const { return m_text; }
    QString symbol() const { return m_symbol; }
    Theme::Role colorRole() const { return m_color; }

    // The badge's natural size for `text`.
    static QSize naturalSize(const QString &text);
    // Paints a badge at the leading edge of `rect`, no wider than it.
    static void paint(QPainter &painter, const QRect &rect, const QString &text, const QString &symbol,
                      const QColor &color, const QPalette &palette, qreal dpr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QString m_symbol;
    Theme::Role m_color = Theme::Role::secondaryText;
};
