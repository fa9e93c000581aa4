#pragma once

#include <QWidget>
#include <optional>

class SymbolView;
class TextLabel;

// A header line: a symbol and a title on the left, and an optional caption on
// the right.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    SectionHeader(const QString &title, const QString &symbol, QWidget *parent = nullptr);

    QString title() const;
    // None hides the caption; an empty text still shows (an empty) one.
    void setTrailing(const std::optional<QString> &trailing);
    std::optional<QString> trailing() const;

private:
    SymbolView *m_symbol;
    TextLabel *m_title;
    TextLabel *m_trailing;
};
