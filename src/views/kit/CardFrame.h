#pragma once

#include "views/kit/Theme.h"

#include <QWidget>

// A rounded rectangle filled with a background role and outlined with a hairline:
// the card look shared by cards, message boxes, metric tiles, the search box
// and the list boxes. Children are laid out inside its contents margins.
class CardFrame : public QWidget {
    Q_OBJECT
public:
    explicit CardFrame(QWidget *parent = nullptr);

    void setRadius(qreal radius);
    qreal radius() const { return m_radius; }
    void setFillRole(Theme::Role role);
    // A dashed outline (drop zones), in the stroke role at `width`.
    void setDashed(bool dashed);
    void setStroke(Theme::Role role, qreal width);
    void setStrokeVisible(bool visible);

    // The card look at `rect`, for delegates and painted widgets.
    static void paintCard(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette,
                          Theme::Role fill = Theme::Role::textBackground);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius = 8;
    Theme::Role m_fill = Theme::Role::textBackground;
    Theme::Role m_stroke = Theme::Role::cardStroke;
    qreal m_strokeWidth = 1;
    bool m_dashed = false;
    bool m_strokeVisible = true;
};
