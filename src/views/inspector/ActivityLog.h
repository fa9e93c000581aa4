#pragma once

#include <QStringList>
#include <QWidget>

class CardFrame;
class ConverterViewModel;
class DisclosureHeader;
class QPlainTextEdit;

// The collapsible activity log: the model's log lines in a small monospaced,
// selectable box that keeps the user's scroll position.
class ActivityLog final : public QWidget {
    Q_OBJECT
public:
    explicit ActivityLog(ConverterViewModel *model, QWidget *parent = nullptr);

    void refresh();
    bool isExpanded() const;
    QString shownText() const;

    // The lines joined by line feeds, or "Nothing yet." without lines.
    static QString logText(const QStringList &lines);

private:
    ConverterViewModel *m_model;
    DisclosureHeader *m_header;
    CardFrame *m_box;
    QPlainTextEdit *m_text;
    QStringList m_shownLines;
    bool m_shownOnce = false;
};
