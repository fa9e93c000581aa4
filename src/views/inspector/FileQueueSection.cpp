/*
 * Builds the "Files" section: a header, a drop zone shown while the queue is empty, a framed list
 * shown otherwise, and Add Files and Clear buttons. Every control calls the ConverterViewModel
 * directly. refresh() reads the model's queue and converting flag back in. It syncs the row model,
 * swaps the drop zone for the list box and sets the buttons. The list box gets a fixed height from
 * fitListHeight(). That height weighs the list's own wanted height against the room passed to
 * setListRoom(). It is recomputed only while the queue has rows, because the box is hidden
 * otherwise.
 */
#include "views/inspector/FileQueueSection.h"

#include "app/ConverterViewModel.h"
#include "views/inspector/EmptyDropZone.h"
#include "views/inspector/QueueListModel.h"
#include "views/inspector/QueueListView.h"
#include "views/inspector/QueueRowDelegate.h"
#include "views/kit/CardFrame.h"
#include "views/kit/ThemedIcon.h"
#include "views/shared/SectionHeader.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

FileQueueSection::FileQueueSection(ConverterViewModel *model, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_header(new SectionHeader(QStringLiteral("Files"), QStringLiteral("doc.on.doc"))),
      m_dropZone(new EmptyDropZone),
      m_listBox(new CardFrame),
      m_rows(new QueueListModel(model, this)),
      m_list(new QueueListView(m_rows)),
      m_add(new QPushButton(QStringLiteral("Add Files"))),
      m_clear(new QPushButton(QStringLiteral("Clear")))
{
    setAccessibleName(QStringLiteral("Files"));
    m_header->setObjectName(QStringLiteral("filesHeader"));
    // Activating the empty drop zone opens the same file panel as Add Files.
    connect(m_dropZone, &EmptyDropZone::activated, this, [this] { m_model->pickFiles(); });

    m_list->setObjectName(QStringLiteral("queueList"));
    m_list->setAccessibleName(QStringLiteral("File queue"));
    connect(m_list, &QueueListView::removeRequested, this, [this](const QUuid &id) { m_model->removeQueueItem(id); });
    connect(m_list, &QueueListView::revealRequested, this,
            [this](const QUrl &output) { m_model->revealInFileManager({output}); });
    // A new width can rewrap a failed row's message and change listHeight(), so the box is
    // refitted. With an empty queue the box is hidden and left alone.
    connect(m_list, &QueueListView::rowWidthChanged, this, [this] {
        if (!m_model->queue().isEmpty())
            fitListHeight();
    });
    auto *boxLayout = new QVBoxLayout(m_listBox);
    // The 2 at top and 2 at bottom add 4 to the list's height. This matches the + 4 that
    // fitListHeight adds to listHeight().
    boxLayout->setContentsMargins(1, 2, 1, 2);
    boxLayout->addWidget(m_list);

    m_add->setObjectName(QStringLiteral("addFilesButton"));
    m_add->setAccessibleName(QStringLiteral("Add Files"));
    ThemedIcon::attach(m_add, QStringLiteral("plus"), Theme::Role::primaryText, 12);
    connect(m_add, &QPushButton::clicked, this, [this] { m_model->pickFiles(); });
    m_clear->setObjectName(QStringLiteral("clearButton"));
    m_clear->setAccessibleName(QStringLiteral("Clear"));
    connect(m_clear, &QPushButton::clicked, this, [this] { m_model->clearQueue(); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addStretch(1);
    buttons->addWidget(m_clear);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_header);
    layout->addWidget(m_dropZone);
    layout->addWidget(m_listBox);
    layout->addLayout(buttons);

    // Tab moves from drop zone to list, then Add Files, then Clear. Qt skips whichever of the
    // first two is hidden.
    setTabOrder(m_dropZone, m_list);
    setTabOrder(m_list, m_add);
    setTabOrder(m_add, m_clear);
}

void FileQueueSection::fitListHeight()
{
    // Worked example: listHeight() 180 gives wanted 184. least is two rows plus 8, unless wanted
    // is smaller. With a room of 100, qBound raises the height to least. With the default room
    // QWIDGETSIZE_MAX, it stays at 184.
    const int wanted = m_list->listHeight() + 4;
    const int least = qMin(wanted, leastListRows * QueueRowDelegate::rowHeight + 8);
    // least never exceeds wanted, because of the qMin above, so the bounds are ordered. The list
    // scrolls only when the room falls between them.
    const int height = qBound(least, m_listRoom, wanted);
    // The minimum height is checked too, so a box whose current height matches but was never fixed
    // still gets setFixedHeight.
    if (m_listBox->height() != height || m_listBox->minimumHeight() != height)
        m_listBox->setFixedHeight(height);
}

void FileQueueSection::setListRoom(int room)
{
    if (room == m_listRoom)
        return;
    m_listRoom = room;
    if (!m_model->queue().isEmpty())
        fitListHeight();
}

// A hidden box reports 0, although it keeps its last height.
int FileQueueSection::listBoxHeight() const { return m_listBox->isHidden() ? 0 : m_listBox->height(); }

std::optional<QString> FileQueueSection::fileCountText(qsizetype count)
{
    if (count == 0)
        return std::nullopt;
    return QString::number(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

void FileQueueSection::refresh()
{
    const QList<QueueItem> &queue = m_model->queue();
    const bool converting = m_model->isConverting();
    // An empty queue passes nullopt, which clears the header's count.
    m_header->setTrailing(fileCountText(queue.size()));
    // The rows are synced before fitListHeight, so listHeight() measures the current rows and not
    // the previous ones.
    m_rows->sync();
    const bool empty = queue.isEmpty();
    m_dropZone->setVisible(empty);
    m_listBox->setVisible(!empty);
    if (!empty)
        fitListHeight();
    bool anyConverting = false;
    // The spinner runs only if some row is actually converting, not merely while the model reports
    // converting.
    if (converting)
        for (const QueueItem &item : queue)
            if (item.state.kind() == QueueItemState::Kind::converting) {
                anyConverting = true;
                break;
            }
    m_list->setAnimating(anyConverting);
    m_add->setEnabled(!converting);
    // Clear is hidden for an empty queue. During a conversion it stays visible but is disabled,
    // like Add Files.
    m_clear->setVisible(!empty);
    m_clear->setEnabled(!converting);
}
