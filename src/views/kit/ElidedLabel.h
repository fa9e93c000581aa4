#pragma once

#include "views/kit/Theme.h"

#include <QWidget>

// Plain text on at most `maximumLines` lines that, when it does not fit,
// loses characters in its middle, so both the start and the end of a path or
// file name stay visible.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setTextFont(const QFont &font);
    void setColorRole(Theme::Role role);
    Theme::Role colorRole() const { return m_role; }
    void setMaximumLines(int lines);

    // The text as drawn into `width` with `font` over at most `lines` lines.
    static QString elided(const QString &text, const QFont &font, int width, int lines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QFont m_font;
    Theme::Role m_role = Theme::Role::primaryText;
    int m_maximumLines = 1;
};
