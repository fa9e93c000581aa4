#pragma once

#include <QAbstractButton>

// The label of a collapsible group: a chevron that turns when expanded, a
// symbol and a title. Checkable; checked means expanded. Space and Return
// toggle it like a click.
class DisclosureHeader : public QAbstractButton {
    Q_OBJECT
public:
    DisclosureHeader(const QString &symbol, const QString &title, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_symbol;
};
