/*
 * Shows Convert, or during a run a progress bar with a count and Stop, then the last run's result
 * row. refresh() reads everything from the model on each call: it enables Escape only while
 * converting, updates Convert's title and enabled state only when idle, moves the focus between
 * Convert and Stop before swapping them, and picks the result symbol from whether outputs exist
 * and whether any queue item failed. convertTitle() and progressText() are static and derive their
 * text from the model alone.
 */
#include "views/inspector/ConvertControls.h"

#include "app/ConverterViewModel.h"
#include "views/kit/Mnemonic.h"
#include "views/kit/SymbolView.h"
#include "views/kit/TextLabel.h"
#include "views/kit/ThemedIcon.h"
#include "views/kit/ThinProgressBar.h"
#include "views/shared/PrimaryButton.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <cmath>

ConvertControls::ConvertControls(ConverterViewModel *model, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_convert(new PrimaryButton(true)),
      m_progressBox(new QWidget),
      m_progress(new ThinProgressBar),
      m_progressText(new TextLabel(Theme::TextStyle::caption, Theme::Role::secondaryText)),
      m_stop(new QPushButton(QStringLiteral("Stop"))),
      m_escape(new QShortcut(QKeySequence(Qt::Key_Escape), this)),
      m_resultRow(new QWidget),
      m_resultSymbol(new SymbolView(QStringLiteral("info.circle"), Theme::Role::secondaryText, 14)),
      m_result(new TextLabel(Theme::TextStyle::callout)),
      m_reveal(new QPushButton(QStringLiteral("Show in Finder")))
{
    setAccessibleName(QStringLiteral("Convert"));
    m_convert->setObjectName(QStringLiteral("convertButton"));
    m_convert->setSymbol(QStringLiteral("arrow.triangle.2.circlepath"));
    m_convert->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_convert, &QPushButton::clicked, this, [this] { m_model->convert(false); });

    m_progress->setObjectName(QStringLiteral("runProgress"));
    m_progress->setAccessibleName(QStringLiteral("Conversion progress"));
    m_progressText->setObjectName(QStringLiteral("progressText"));
    m_stop->setObjectName(QStringLiteral("stopButton"));
    m_stop->setAccessibleName(QStringLiteral("Stop"));
    ThemedIcon::attach(m_stop, QStringLiteral("stop.fill"), Theme::Role::primaryText, 11);
    connect(m_stop, &QPushButton::clicked, this, [this] { m_model->stopConversion(); });
    // Escape works anywhere in the window, but stays disabled until refresh() sees a run.
    m_escape->setContext(Qt::WindowShortcut);
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, [this] {
        // Checked again so a stale shortcut does nothing once the run has ended.
        if (m_model->isConverting())
            m_model->stopConversion();
    });

    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(m_progressText);
    progressRow->addStretch(1);
    progressRow->addWidget(m_stop);
    auto *progressLayout = new QVBoxLayout(m_progressBox);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(6);
    progressLayout->addWidget(m_progress);
    progressLayout->addLayout(progressRow);

    m_result->setTextStyle(Theme::TextStyle::callout, QFont::Medium);
    m_result->setObjectName(QStringLiteral("resultMessage"));
    m_result->setWordWrap(true);
    m_resultSymbol->setObjectName(QStringLiteral("resultSymbol"));
    m_reveal->setObjectName(QStringLiteral("showOutputsButton"));
    m_reveal->setAccessibleName(QStringLiteral("Show in Finder"));
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        const QList<QUrl> outputs = m_model->completedOutputs();
        // Nothing is revealed when the run left no outputs.
        if (!outputs.isEmpty())
            m_model->revealInFileManager(outputs);
    });
    auto *resultLayout = new QHBoxLayout(m_resultRow);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->setSpacing(8);
    resultLayout->addWidget(m_resultSymbol);
    resultLayout->addWidget(m_result, 1);
    resultLayout->addWidget(m_reveal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_convert);
    layout->addWidget(m_progressBox);
    layout->addWidget(m_resultRow);
    // Both stay hidden until refresh() decides what to show.
    m_progressBox->hide();
    m_resultRow->hide();
}

QString ConvertControls::convertTitle(const ConverterViewModel &model)
{
    const std::optional<Conversion> selected = model.selectedConversion();
    const qsizetype count = model.queue().size();
    // Without files or a selected conversion the title is just "Convert".
    if (count == 0 || !selected)
        return QStringLiteral("Convert");
    // E.g. one file with target "heic" gives "Convert to HEIC"; three files give "Convert 3 Files
    // to HEIC".
    if (count == 1)
        return QStringLiteral("Convert to ") + selected->target.toUpper();
    return QStringLiteral("Convert ") + QString::number(count) + QStringLiteral(" Files to ") +
           selected->target.toUpper();
}

QString ConvertControls::progressText(const ConverterViewModel &model)
{
    const qsizetype total = model.queue().size();
    // Done, failed and skipped items all count as finished.
    qsizetype finished = 0;
    for (const QueueItem &item : model.queue()) {
        const QueueItemState::Kind kind = item.state.kind();
        if (kind == QueueItemState::Kind::done || kind == QueueItemState::Kind::failed ||
            kind == QueueItemState::Kind::skipped)
            ++finished;
    }
    // The overall fraction is taken as a rounded percentage, e.g. 0.437 becomes 44.
    const long long percent = std::llround(model.overallProgress() * 100);
    // Counts the file in progress: finished + 1, capped at the total; e.g. 5 files, 2 finished,
    // 0.437 gives "3 of 5, 44%", all finished gives "5 of 5", and an empty queue "0 of 0".
    return QString::number(qMin(finished + 1, total)) + QStringLiteral(" of ") + QString::number(total) +
           QStringLiteral(", ") + QString::number(percent) + QStringLiteral("%");
}

void ConvertControls::refresh()
{
    const bool converting = m_model->isConverting();
    m_escape->setEnabled(converting);
    if (converting) {
        m_progress->setValue(m_model->overallProgress());
        m_progressText->setText(progressText(*m_model));
    } else {
        const QString title = convertTitle(*m_model);
        // The button shows the text after escapedMnemonic, while the accessible name keeps the
        // plain title.
        m_convert->setText(escapedMnemonic(title));
        m_convert->setAccessibleName(title);
        m_convert->setEnabled(m_model->canConvert());
    }
    // The focus goes from Convert to Stop and back as they take turns: a
    // focused button that hides hands the focus on to the next control in
    // the pane, which the pane then scrolls into sight.
    if (converting && m_convert->hasFocus()) {
        // Stop is shown before it takes the focus, so the focus moves straight there and Convert
        // hiding below has no focus to hand on.
        m_progressBox->setVisible(true);
        m_stop->setFocus(Qt::OtherFocusReason);
    } else if (!converting && m_stop->hasFocus() && m_convert->isEnabled()) {
        m_convert->setVisible(true);
        m_convert->setFocus(Qt::OtherFocusReason);
    }
    m_convert->setVisible(!converting);
    m_progressBox->setVisible(converting);

    const std::optional<QString> &result = m_model->resultMessage();
    // The result row stays hidden while a run is active.
    const bool showResult = result.has_value() && !converting;
    m_resultRow->setVisible(showResult);
    if (showResult) {
        // Outputs from the run decide between success and a plain info mark.
        const bool produced = !m_model->completedOutputs().isEmpty();
        // A run where some files converted and others failed is no success
        // to mark with the check.
        bool anyFailed = false;
        for (const QueueItem &item : m_model->queue())
            anyFailed = anyFailed || item.state.kind() == QueueItemState::Kind::failed;
        // Mixed outcome: some outputs, but at least one failure, so it gets the orange warning.
        if (produced && anyFailed) {
            m_resultSymbol->setSymbol(QStringLiteral("exclamationmark.triangle.fill"));
            m_resultSymbol->setColorRole(Theme::Role::orange);
        } else {
            // A green check when files were produced, otherwise the secondary info mark.
            m_resultSymbol->setSymbol(produced ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("info.circle"));
            m_resultSymbol->setColorRole(produced ? Theme::Role::green : Theme::Role::secondaryText);
        }
        m_result->setText(*result);
        // The reveal button appears only when there is something to reveal.
        m_reveal->setVisible(produced);
    }
}
