#pragma once

#include "views/kit/CardFrame.h"

class ShrinkingLabel;
class SymbolView;

// One tile of the browser's statistics strip: a coloured symbol, a number and
// its caption.
class BrowserMetric final : public CardFrame {
    Q_OBJECT
public:
    BrowserMetric(const QString &title, const QString &symbol, Theme::Role color, QWidget *parent = nullptr);

    void setValue(const QString &value);
    QString value() const;
    QString title() const;

private:
    ShrinkingLabel *m_value;
    ShrinkingLabel *m_title;
};
