#pragma once

#include <QWidget>

class TextLabel;
class SymbolView;

// The centred "nothing here" view over an empty list: a large dimmed symbol,
// a title and a one-line description.
class PlaceholderView : public QWidget {
    Q_OBJECT
public:
    PlaceholderView(const QString &symbol, const QString &title, const QString &description,
                    QWidget *parent = nullptr);

    QString title() const;
    QString description() const;

private:
    SymbolView *m_symbol;
    TextLabel *m_title;
    TextLabel *m_description;
};
