/*
 * Builds the sheet that shows an engine install while it runs and after it ends, all read from the
 * model's install state. The constructor lays out a header, a progress bar, a Terminal note, a
 * read-only log and two buttons, and notes when the model reports new log lines. refresh sets the
 * symbol, title and buttons from installSucceeded, which is empty while running and then true or
 * false, and brings the log box up to the last shownLines lines of the model's log, appending
 * where it can instead of resetting.
 */
#include "shell/InstallingSheet.h"

#include "shell/SetupCard.h"
#include "views/kit/CardFrame.h"
#include "views/kit/SymbolView.h"
#include "views/kit/TextLabel.h"
#include "views/kit/ThinProgressBar.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

InstallingSheet::InstallingSheet(ConverterViewModel *model, QWidget *parent)
    : ModelSheet(model, 600, std::nullopt, parent)
{
    setObjectName(QStringLiteral("installingSheet"));
    setWindowTitle(QStringLiteral("Installing"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    m_symbol = new SymbolView(QStringLiteral("arrow.down.circle"), Theme::Role::accent, 30, this);
    m_symbol->setBoxWidth(40);
    m_symbol->setObjectName(QStringLiteral("headerSymbol"));
    header->addWidget(m_symbol, 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    m_title = new TextLabel(Theme::TextStyle::title2);
    m_title->setTextStyle(Theme::TextStyle::title2, QFont::DemiBold);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_status = new TextLabel(Theme::TextStyle::callout, Theme::Role::secondaryText);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_status->setWordWrap(true);
    // Capped at two lines, so a long message cannot push the rest of the sheet down.
    m_status->setMaximumHeight(m_status->fontMetrics().lineSpacing() * 2 + 2);
    titles->addWidget(m_title);
    titles->addWidget(m_status);
    header->addLayout(titles, 1);
    layout->addLayout(header);

    m_bar = new ThinProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    layout->addWidget(m_bar);

    m_terminalNote = new SetupCard(this);
    m_terminalNote->setObjectName(QStringLiteral("terminalNote"));
    auto *note = new QHBoxLayout;
    note->setSpacing(8);
    note->addWidget(new SymbolView(QStringLiteral("terminal"), Theme::Role::primaryText, 15, m_terminalNote), 0,
                    Qt::AlignTop);
    auto *noteText = new TextLabel(
        QStringLiteral("Follow the Terminal window: it may ask for your password, which is typed there, not here."),
        Theme::TextStyle::callout);
    noteText->setWordWrap(true);
    note->addWidget(noteText, 1);
    m_terminalNote->contentLayout()->addLayout(note);
    layout->addWidget(m_terminalNote);

    auto *logBox = new CardFrame(this);
    logBox->setFixedHeight(180);
    auto *logLayout = new QVBoxLayout(logBox);
    logLayout->setContentsMargins(1, 1, 1, 1);
    m_log = new QPlainTextEdit(logBox);
    m_log->setObjectName(QStringLiteral("installLog"));
    m_log->setAccessibleName(QStringLiteral("Install output"));
    m_log->setReadOnly(true);
    m_log->setFrameShape(QFrame::NoFrame);
    m_log->setFont(Theme::monospaceFont(Theme::TextStyle::caption2));
    // Lines wrap: a failure's reason is read whole, without scrolling sideways.
    m_log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_log->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The box keeps at most shownLines lines, the same count refresh takes from the model, so both
    // drop the oldest lines alike.
    m_log->setMaximumBlockCount(shownLines);
    m_log->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_log->document()->setDocumentMargin(8);
    m_log->viewport()->setAutoFillBackground(false);
    QPalette logPalette = m_log->palette();
    logPalette.setColor(QPalette::Text, Theme::color(Theme::Role::secondaryText, logPalette));
    m_log->setPalette(logPalette);
    logLayout->addWidget(m_log);
    layout->addWidget(logBox);

    auto *buttons = new QHBoxLayout;
    m_openEngineSetup = new QPushButton(QStringLiteral("Open Engine Setup"), this);
    m_openEngineSetup->setObjectName(QStringLiteral("openEngineSetupButton"));
    m_openEngineSetup->setAccessibleName(m_openEngineSetup->text());
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    buttons->addWidget(m_openEngineSetup);
    buttons->addStretch();
    buttons->addWidget(m_close);
    layout->addLayout(buttons);

    connect(m_openEngineSetup, &QPushButton::clicked, this,
            [this] { this->model()->setActiveSheet(ActiveSheet::engineSetup()); });
    // The close button only accepts the dialog, both while it reads Hide and once it reads Done.
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    if (model)
        connect(model, &ConverterViewModel::installLogChanged, this, [this] { m_logAppended = true; });
    setDefaultButton(m_close);
    refreshNow();
}

void InstallingSheet::refresh()
{
    ConverterViewModel *model = this->model();
    const std::optional<bool> outcome = model->installSucceeded();
    const bool running = !outcome.has_value();
    if (running) {
        m_symbol->setSymbol(QStringLiteral("arrow.down.circle"));
        m_symbol->setColorRole(Theme::Role::accent);
        m_title->setText(QStringLiteral("Installing engines"));
    } else if (*outcome) {
        m_symbol->setSymbol(QStringLiteral("checkmark.circle.fill"));
        m_symbol->setColorRole(Theme::Role::green);
        m_title->setText(QStringLiteral("Engines installed"));
    } else {
        m_symbol->setSymbol(QStringLiteral("exclamationmark.triangle.fill"));
        m_symbol->setColorRole(Theme::Role::orange);
        m_title->setText(QStringLiteral("The install did not finish"));
    }
    m_status->setText(model->installStatusMessage().value_or(QStringLiteral("Preparing")));
    m_bar->setVisible(running);
    m_bar->setValue(model->installProgressFraction());
    m_terminalNote->setVisible(running && model->installUsesTerminal());
    // An optional compared with false is true only once the install has ended and failed, never
    // while it runs.
    m_openEngineSetup->setVisible(outcome == false);
    m_close->setText(running ? QStringLiteral("Hide") : QStringLiteral("Done"));
    m_close->setAccessibleName(m_close->text());

    const QStringList &log = model->installLog();
    const QStringList shown = log.mid(qMax<qsizetype>(0, log.size() - shownLines));
    if (shown != m_shown) {
        // New lines at the end are appended (the box drops what falls off its
        // top); anything else is shown afresh.
        qsizetype kept = m_shown.size();
        // kept ends as the longest tail of the old lines that starts the new ones. Example: old
        // [a,b,c], new [b,c,d]: 3 fails, 2 matches [b,c], so only d is appended and the box drops
        // a by its own cap.
        while (kept > 0 && m_shown.mid(m_shown.size() - kept) != shown.mid(0, kept))
            --kept;
        // No overlap, or an overlap as long as the new lines (lines only removed), resets the
        // whole text.
        if (kept > 0 && kept < shown.size()) {
            for (const QString &line : shown.mid(kept))
                m_log->appendPlainText(line);
        } else {
            m_log->setPlainText(shown.join(u'\n'));
        }
        m_shown = shown;
    }
    // Every append moves to the newest line, also once the log is at its
    // cap and its length no longer grows.
    if (m_logAppended && !shown.isEmpty())
        m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
    // Cleared on each refresh, so refreshes with no new lines leave the user's scroll position
    // alone.
    m_logAppended = false;
}
