#pragma once

#include "views/kit/CardFrame.h"

class SymbolView;
class TextLabel;

// A message on a card: a symbol in a colour beside text that wraps onto as
// many lines as it needs and can be selected and copied.
class MessageBox : public CardFrame {
    Q_OBJECT
public:
    explicit MessageBox(QWidget *parent = nullptr);

    void setMessage(const QString &text, const QString &symbol, Theme::Role color);
    QString text() const;

private:
    SymbolView *m_symbol;
    TextLabel *m_text;
};
