#pragma once

#include <QWidget>

class CardFrame;
class ConverterViewModel;
class EmptyDropZone;
class QPushButton;
class QueueListModel;
class QueueListView;
class SectionHeader;

// "Files": the queue as a list (or the drop zone while it is empty) with Add
// Files and Clear.
class FileQueueSection final : public QWidget {
    Q_OBJECT
public:
    explicit FileQueueSection(ConverterViewModel *model, QWidget *parent = nullptr);

    void refresh();
    EmptyDropZone *dropZone() const { return m_dropZone; }
    QueueListView *list() const { return m_list; }

    // "1 file", "3 files"; none for an empty queue.
    static std::optional<QString> fileCountText(qsizetype count);

private:
    void fitListHeight();

    ConverterViewModel *m_model;
    SectionHeader *m_header;
    EmptyDropZone *m_dropZone;
    CardFrame *m_listBox;
    QueueListModel *m_rows;
    QueueListView *m_list;
    QPushButton *m_add;
    QPushButton *m_clear;
};
