#pragma once

#include "views/kit/CardFrame.h"

class TextLabel;

// One total of the coverage report: a number in its colour over a caption,
// on a card.
class CoverageMetric : public CardFrame {
    Q_OBJECT
public:
    CoverageMetric(const QString &title, Theme::Role color, QWidget *parent = nullptr);

    void setValue(qint64 value);
    QString valueText() const;

private:
    TextLabel *m_value;
};
