#pragma once

#include <QWidget>

class ConverterViewModel;
class ElidedLabel;
class QPushButton;
class QToolButton;

// "Save to": where the outputs go, with Choose… and the button that goes back
// to saving next to each original.
class OutputSection final : public QWidget {
    Q_OBJECT
public:
    explicit OutputSection(ConverterViewModel *model, QWidget *parent = nullptr);

    void refresh();

private:
    ConverterViewModel *m_model;
    ElidedLabel *m_location;
    QPushButton *m_choose;
    QToolButton *m_reset;
};
