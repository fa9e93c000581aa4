#pragma once

#include <QWidget>

class ShrinkingLabel;
class TextLabel;

// The application's icon and name with the size of the catalog.
class BrandHeader final : public QWidget {
    Q_OBJECT
public:
    explicit BrandHeader(QWidget *parent = nullptr);

    void setTotal(qint64 total);
    QString subtitle() const;

    static QString subtitleText(qint64 total);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TextLabel *m_name;
    ShrinkingLabel *m_subtitle;
};
