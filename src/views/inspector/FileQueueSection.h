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

    // The most height the list's box may take: below its rows' height the
    // list scrolls. It keeps the height of two rows at least (of its rows,
    // when they need less).
    void setListRoom(int room);
    // The list's box as laid out now (0 while the queue is empty).
    int listBoxHeight() const;
    static constexpr int leastListRows = 2;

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
    int m_listRoom = QWIDGETSIZE_MAX;
};
