#pragma once

#include "views/kit/Theme.h"

#include <QWidget>

// One line of plain text that, when short of room, first shrinks its font
// down to `minimumScale` of its size and only then elides the end. Never wraps.
class ShrinkingLabel : public QWidget {
    Q_OBJECT
public:
    explicit ShrinkingLabel(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setTextFont(const QFont &font);
    void setColorRole(Theme::Role role);
    Theme::Role colorRole() const { return m_role; }
    void setMinimumScale(qreal scale);
    void setAlignment(Qt::Alignment alignment);

    // The font and text that fit `width`: the font shrunk in half-pixel steps
    // down to `minimumScale`, then the text elided at its end.
    struct Fit {
        QFont font;
        QString text;
    };
    static Fit fit(const QFont &font, const QString &text, int width, qreal minimumScale);
    // Whether the whole text fits `width`, shrunk as far as allowed.
    bool fitsWhole(int width) const { return fit(m_font, m_text, width, m_minimumScale).text == m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QFont m_font;
    Theme::Role m_role = Theme::Role::primaryText;
    qreal m_minimumScale = 1.0;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};
