#include "views/inspector/ConversionInspector.h"

#include "app/ConverterViewModel.h"
#include "views/inspector/ActivityLog.h"
#include "views/inspector/ConvertControls.h"
#include "views/inspector/FileQueueSection.h"
#include "views/inspector/OutputSection.h"
#include "views/inspector/TargetSection.h"
#include "views/shared/MessageBox.h"

#include <QVBoxLayout>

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
}
