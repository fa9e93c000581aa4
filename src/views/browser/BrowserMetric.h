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

    // Whether the number and caption show whole beside the symbol in a tile
    // this wide; where they would not, the strip leaves the symbols out.
    bool fitsWithSymbol(int tileWidth) const;
    void setSymbolShown(bool shown);

private:
    ShrinkingLabel *m_value;
    ShrinkingLabel *m_title;
    SymbolView *m_symbol;
};
