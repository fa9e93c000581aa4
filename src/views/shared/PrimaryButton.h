#pragma once

#include <QPushButton>

// The accent-filled button: white text on the accent colour, secondary text on
// a faint fill when disabled, dimmed while pressed. Large for Convert, small
// elsewhere. Never a dialog's automatic default.
class PrimaryButton : public QPushButton {
    Q_OBJECT
public:
    explicit PrimaryButton(bool large, QWidget *parent = nullptr);

    bool isLarge() const { return m_large; }
    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int iconSide() const { return m_large ? 15 : 13; }

    bool m_large;
    QString m_symbol;
};
