/*
 * Builds the right pane as a scroll area over one vertical column of sections and keeps the file
 * queue's list sized to the room left. refresh() refreshes each section, shows or hides the error
 * box from the model's error message, then refits the list; a resize refits it too. fitQueueList()
 * measures each visible section from the files down to the error at the viewport's width, and
 * hands FileQueueSection the pane height less everything but its own list box.
 */
#include "views/inspector/ConversionInspector.h"

#include "app/ConverterViewModel.h"
#include "views/inspector/ActivityLog.h"
#include "views/inspector/ConvertControls.h"
#include "views/inspector/FileQueueSection.h"
#include "views/inspector/OutputSection.h"
#include "views/inspector/TargetSection.h"
#include "views/shared/MessageBox.h"

#include <QVBoxLayout>

namespace {

// The height `widget` takes in a column `width` wide; none while hidden.
int heightIn(const QWidget *widget, int width)
{
    // Hidden widgets count nothing, as in the layout.
    if (widget->isHidden())
        return 0;
    // Sections that wrap report a height for the width; -1 falls back to the size hint.
    const int forWidth = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
    return forWidth >= 0 ? forWidth : widget->sizeHint().height();
}

} // namespace

ConversionInspector::ConversionInspector(ConverterViewModel *model, QWidget *parent)
    : QScrollArea(parent),
      m_model(model),
      m_files(new FileQueueSection(model)),
      m_target(new TargetSection(model)),
      m_output(new OutputSection(model)),
      m_convert(new ConvertControls(model)),
      m_error(new MessageBox),
      m_log(new ActivityLog(model))
{
    setObjectName(QStringLiteral("inspector"));
    setAccessibleName(QStringLiteral("Inspector"));
    setFrameShape(QFrame::NoFrame);
    // Tab goes to the controls inside, never to the column itself.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFixedWidth(380);
    m_error->setObjectName(QStringLiteral("errorBox"));
    m_error->hide();

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("inspectorContent"));
    content->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(16);
    layout->addWidget(m_files);
    layout->addWidget(m_target);
    layout->addWidget(m_output);
    layout->addWidget(m_convert);
    layout->addWidget(m_error);
    layout->addWidget(m_log);
    layout->addStretch(1);
    setWidget(content);
    // The viewport and content do not fill, so the pane's own background shows through.
    viewport()->setAutoFillBackground(false);
}

void ConversionInspector::refresh()
{
    m_files->refresh();
    m_target->refresh();
    m_output->refresh();
    m_convert->refresh();
    const std::optional<QString> &error = m_model->errorMessage();
    m_error->setVisible(error.has_value());
    if (error)
        m_error->setMessage(*error, QStringLiteral("exclamationmark.triangle.fill"), Theme::Role::red);
    m_log->refresh();
    // Runs last, after the sections above have taken their new heights.
    fitQueueList();
}

void ConversionInspector::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fitQueueList();
}

// The room the list may take: the pane's height, as if it did not scroll,
// less everything from the top down to Convert, its result and the error.
void ConversionInspector::fitQueueList()
{
    const QLayout *layout = widget()->layout();
    const QMargins margins = layout->contentsMargins();
    // The viewport's size without scroll bars, so a vertical bar appearing does not change the
    // measurement.
    const QSize pane = maximumViewportSize();
    const int width = pane.width() - margins.left() - margins.right();
    int above = margins.top() + margins.bottom();
    int shown = 0;
    // The log is left out: the list competes only with the sections from the files down to the
    // error.
    for (const QWidget *section : {static_cast<QWidget *>(m_files), static_cast<QWidget *>(m_target),
                                   static_cast<QWidget *>(m_output), static_cast<QWidget *>(m_convert),
                                   static_cast<QWidget *>(m_error)}) {
        if (section->isHidden())
            continue;
        // Spacing is counted only between consecutive visible sections.
        above += heightIn(section, width) + (shown++ > 0 ? layout->spacing() : 0);
    }
    // The list box's current height is taken back out, so only the rest of the files section
    // counts against the list; e.g. pane 700, total 760 with a 300 list box gives 700 − 460 = 240.
    m_files->setListRoom(pane.height() - (above - m_files->listBoxHeight()));
}
