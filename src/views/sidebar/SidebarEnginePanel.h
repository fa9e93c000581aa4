#pragma once

#include "views/kit/Theme.h"

#include <QWidget>

class ConverterViewModel;
class QPushButton;
class Spinner;
class TextLabel;

// The engines' state in one line, with buttons that open Engine Setup,
// rescan the engines and open the coverage report.
class SidebarEnginePanel final : public QWidget {
    Q_OBJECT
public:
    explicit SidebarEnginePanel(ConverterViewModel *model, QWidget *parent = nullptr);

    void refresh();

    // The status line, or none while only a spinner shows.
    struct Status {
        QString text;
        Theme::Role color;
    };
    static std::optional<Status> statusText(const ConverterViewModel &model);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ConverterViewModel *m_model;
    TextLabel *m_status;
    Spinner *m_spinner;
    TextLabel *m_note;
    TextLabel *m_confinement;
    QPushButton *m_setup;
    QPushButton *m_rescan;
    QPushButton *m_coverage;
};
