#pragma once

#include <QWidget>

class CardFrame;
class ConverterViewModel;
class QLineEdit;
class QToolButton;
class SegmentedControl;

// The search box (with its clear button) and the kind picker.
class SearchControlBar final : public QWidget {
    Q_OBJECT
public:
    explicit SearchControlBar(ConverterViewModel *model, QWidget *parent = nullptr);

    void refresh();
    QLineEdit *searchField() const { return m_field; }
    SegmentedControl *kindPicker() const { return m_kind; }

signals:
    // The user pressed the down arrow in the search field.
    void moveToList();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ConverterViewModel *m_model;
    CardFrame *m_box;
    QLineEdit *m_field;
    QToolButton *m_clear;
    SegmentedControl *m_kind;
};
