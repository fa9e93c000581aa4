#pragma once

#include "views/kit/Theme.h"

#include <QLabel>
#include <optional>

// A label in a text style and a colour role. Always plain text, so a file
// named "<b>clip.mov" shows as typed. Follows palette changes: its colour is
// looked up again whenever the application switches between light and dark.
class TextLabel : public QLabel {
    Q_OBJECT
public:
    explicit TextLabel(Theme::TextStyle style = Theme::TextStyle::body,
                       Theme::Role role = Theme::Role::primaryText, QWidget *parent = nullptr);
    TextLabel(const QString &text, Theme::TextStyle style, Theme::Role role = Theme::Role::primaryText,
              QWidget *parent = nullptr);

    void setTextStyle(Theme::TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
    void setMonospace(Theme::TextStyle style);
    void setColorRole(Theme::Role role);
    Theme::Role colorRole() const { return m_role; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColor();

    Theme::Role m_role;
    bool m_applying = false;
};
