#pragma once

#include <QScrollArea>

class ActivityLog;
class ConvertControls;
class ConverterViewModel;
class FileQueueSection;
class MessageBox;
class OutputSection;
class TargetSection;

// The right pane: one scrolling column with the file queue, the target, the
// output folder, the convert controls, the current error and the activity log.
// Where the pane is short, the queue's list gives up height (down to a few
// rows, and scrolls) before Convert, the run's result or the error leave it.
class ConversionInspector final : public QScrollArea {
    Q_OBJECT
public:
    explicit ConversionInspector(ConverterViewModel *model, QWidget *parent = nullptr);

    void refresh();
    FileQueueSection *fileQueue() const { return m_files; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitQueueList();

    ConverterViewModel *m_model;
    FileQueueSection *m_files;
    TargetSection *m_target;
    OutputSection *m_output;
    ConvertControls *m_convert;
    MessageBox *m_error;
    ActivityLog *m_log;
};
