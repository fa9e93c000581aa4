/*
 * Builds the welcome sheet and keeps it in step with the model's tool statuses. The constructor
 * lays out a fixed header, a scrolling middle with the built-in card, the engine rows, the total
 * line and a note, and the Not Now and install buttons at the bottom. refresh() recounts the
 * conversions, keeps or rebuilds the rows, redraws each row and updates the total and the install
 * button. The selection lives in m_selected: it is filled once by preselect(), changed by row
 * ticks, and read by installSelected(). Both buttons mark the welcome as shown in the model.
 */
#include "shell/WelcomeSheet.h"

#include "shell/SetupCard.h"
#include "shell/WelcomeEngineRow.h"
#include "views/kit/IconCache.h"
#include "views/kit/SymbolView.h"
#include "views/kit/TextLabel.h"
#include "views/shared/PrimaryButton.h"
#include "views/sheets/SheetScrollArea.h"
#include "views/sheets/ToolState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

// Numbers use the locale's grouping; ready 120, total 400 and withSelected 350 give "Ready now:
// 120 of 400. With the selected engines: 350."
QString WelcomeSheet::totalLine(qint64 ready, qint64 total, qint64 withSelected)
{
    const QLocale locale;
    return QStringLiteral("Ready now: ") + locale.toString(ready) + QStringLiteral(" of ") + locale.toString(total)
           + QStringLiteral(". With the selected engines: ") + locale.toString(withSelected) + QStringLiteral(".");
}

WelcomeSheet::WelcomeSheet(ConverterViewModel *model, QWidget *parent) : ModelSheet(model, 640, std::nullopt, parent)
{
    setObjectName(QStringLiteral("welcomeSheet"));
    setWindowTitle(QStringLiteral("Welcome to Velmora"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    auto *icon = new QLabel(this);
    icon->setFixedSize(64, 64);
    // The pixmap is requested at the widget's device pixel ratio, so the 64-pixel box is filled at
    // the screen's density.
    icon->setPixmap(IconCache::applicationPixmap(64, devicePixelRatioF()));
    icon->setAccessibleName(QStringLiteral("Velmora"));
    header->addWidget(icon);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *title = new TextLabel(QStringLiteral("Welcome to Velmora"), Theme::TextStyle::title);
    title->setTextStyle(Theme::TextStyle::title, QFont::DemiBold);
    auto *subtitle = new TextLabel(
        QStringLiteral("Audio, video, images, documents, email and comics. Every file stays on your Mac."),
        Theme::TextStyle::callout, Theme::Role::secondaryText);
    subtitle->setWordWrap(true);
    titles->addStretch();
    titles->addWidget(title);
    titles->addWidget(subtitle);
    titles->addStretch();
    header->addLayout(titles, 1);
    layout->addLayout(header);

    // The middle scrolls on a short screen; the title and the buttons stay.
    auto *scroll = new SheetScrollArea(this);
    scroll->setObjectName(QStringLiteral("welcomeScroll"));
    scroll->setHintsWholeContent(true);
    auto *middle = new QVBoxLayout(scroll->content());
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(16);

    // Made with the sheet as parent, but adding it to the middle layout reparents it to the scroll
    // area's content.
    auto *card = new SetupCard(this);
    card->setObjectName(QStringLiteral("builtInCard"));
    auto *cardRow = new QHBoxLayout;
    cardRow->setSpacing(12);
    auto *apple = new SymbolView(QStringLiteral("apple.logo"), Theme::Role::teal, 20, card);
    apple->setBoxWidth(28);
    cardRow->addWidget(apple, 0, Qt::AlignVCenter);
    auto *cardText = new QVBoxLayout;
    cardText->setSpacing(2);
    m_builtIn = new TextLabel(Theme::TextStyle::headline);
    m_builtIn->setObjectName(QStringLiteral("builtInLabel"));
    auto *builtInNote = new TextLabel(
        QStringLiteral("They use what macOS already has: JPEG, PNG, HEIC, camera RAW, WAV, M4A, FLAC, MOV, MP4, DOCX "
                       "to PDF, scanned PDF to text and more."),
        Theme::TextStyle::caption, Theme::Role::secondaryText);
    builtInNote->setWordWrap(true);
    cardText->addWidget(m_builtIn);
    cardText->addWidget(builtInNote);
    cardRow->addLayout(cardText, 1);
    card->contentLayout()->addLayout(cardRow);
    middle->addWidget(card);

    middle->addWidget(new TextLabel(QStringLiteral("Add free engines for everything else"), Theme::TextStyle::headline));

    // Stays empty until refresh() finds offered engines, which it does not while the model has no
    // statuses.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(6);
    middle->addLayout(m_rowsLayout);

    m_total = new TextLabel(Theme::TextStyle::callout);
    m_total->setTextStyle(Theme::TextStyle::callout, QFont::Medium);
    m_total->setObjectName(QStringLiteral("totalLabel"));
    middle->addWidget(m_total);

    auto *note = new TextLabel(
        QStringLiteral("Engines come from Homebrew, the free package manager for the Mac. If Homebrew is missing, "
                       "Velmora installs it first in a Terminal window, which may ask for your password. You can do "
                       "all of this later from Engine Setup."),
        Theme::TextStyle::caption, Theme::Role::secondaryText);
    note->setWordWrap(true);
    middle->addWidget(note);
    middle->addStretch(1);
    layout->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_notNow = new QPushButton(QStringLiteral("Not Now"), this);
    m_notNow->setObjectName(QStringLiteral("notNowButton"));
    m_notNow->setAccessibleName(m_notNow->text());
    m_install = new PrimaryButton(false, this);
    m_install->setObjectName(QStringLiteral("installSelectedButton"));
    m_install->setMinimumWidth(140);
    // Fixed keeps the button at its size hint, never narrower than 140, so the layout does not
    // stretch it as the label grows from "Install Selected" to "Install 3 Selected".
    m_install->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->addWidget(m_notNow);
    buttons->addWidget(m_install);
    layout->addLayout(buttons);

    // Not Now goes through the overridden reject(), so dismissing the sheet also marks the welcome
    // as shown.
    connect(m_notNow, &QPushButton::clicked, this, &WelcomeSheet::reject);
    connect(m_install, &QPushButton::clicked, this, &WelcomeSheet::installSelected);
    setDefaultButton(m_install);
    // Called last, once every label, layout and button that refresh() writes to exists.
    refreshNow();
}

// System tools are left out; the model's order is kept, which refresh() relies on when matching
// rows to engines by index.
QList<ToolStatus> WelcomeSheet::offered() const
{
    QList<ToolStatus> engines;
    for (const ToolStatus &status : model()->toolStatuses())
        if (!status.tool.isSystemTool)
            engines.append(status);
    return engines;
}

void WelcomeSheet::preselect()
{
    // Runs once, and only after the model has statuses: with none yet the flag stays unset and a
    // later refresh tries again, and after it has run later ticks are never overwritten.
    if (m_didPreselect || model()->toolStatuses().isEmpty())
        return;
    m_didPreselect = true;
    // Replaces the selection with every actionable offered engine except the id msgconvert.
    m_selected.clear();
    for (const ToolStatus &status : offered())
        if (ToolState::isActionable(status) && status.tool.id != QLatin1String("msgconvert"))
            m_selected.insert(status.tool.id);
}

void WelcomeSheet::reject()
{
    model()->markWelcomeShown();
    ModelSheet::reject();
}

// The chosen statuses keep the offered order, not the order of ticking, and ids in m_selected that
// are no longer offered are dropped.
void WelcomeSheet::installSelected()
{
    model()->markWelcomeShown();
    QList<ToolStatus> chosen;
    for (const ToolStatus &status : offered())
        if (m_selected.contains(status.tool.id))
            chosen.append(status);
    model()->installEngines(chosen);
}

void WelcomeSheet::refresh()
{
    ConverterViewModel *model = this->model();
    // Preselects before anything is counted, so the first totals and ticks already include the
    // default choice.
    preselect();

    const QLocale locale;
    const QList<Conversion> &conversions = model->catalog().conversions;
    qint64 builtIn = 0;
    for (const Conversion &conversion : conversions)
        builtIn += model->worksWithMacOSAlone(conversion) ? 1 : 0;
    m_builtIn->setText(locale.toString(builtIn) + QStringLiteral(" conversions work right now"));

    const QList<ToolStatus> engines = offered();
    // Rows are kept when the offered ids match the rows one for one and in order; any change in
    // count or order rebuilds all rows, and no tick is lost since ticks live in m_selected.
    bool sameRows = m_rows.size() == engines.size();
    for (qsizetype i = 0; sameRows && i < engines.size(); ++i)
        sameRows = m_rows.at(i)->toolID() == engines.at(i).tool.id;
    if (!sameRows) {
        // Deleting a row widget also takes it out of the rows layout.
        qDeleteAll(m_rows);
        m_rows.clear();
        for (const ToolStatus &status : engines) {
            auto *row = new WelcomeEngineRow(status.tool.id, this);
            connect(row, &WelcomeEngineRow::toggled, this, [this](const QString &id, bool on) {
                if (on)
                    m_selected.insert(id);
                else
                    m_selected.remove(id);
                // Redraws at once so the total line and the install button follow each tick.
                refreshNow();
            });
            m_rowsLayout->addWidget(row);
            m_rows.append(row);
        }
    }
    for (qsizetype i = 0; i < engines.size(); ++i) {
        const ToolStatus &status = engines.at(i);
        // A working engine adds nothing, so its count is not asked for; otherwise the count is for
        // that engine alone, not the whole selection.
        const qint64 unlocks = ToolState::isWorking(status) ? 0 : model->conversionsUnlocked({status.tool.id});
        m_rows.at(i)->refresh(status, unlocks, m_selected.contains(status.tool.id));
    }

    const qint64 ready = model->catalogSummary().ready;
    // With ready 120 and the selected engines unlocking 80 more this gives 200; an empty selection
    // skips the model call and shows the ready count twice.
    const qint64 withSelected = m_selected.isEmpty() ? ready : ready + model->conversionsUnlocked(m_selected);
    // The total is the size of the whole catalog, whether or not any engine could run each
    // conversion.
    m_total->setText(totalLine(ready, conversions.size(), withSelected));

    m_install->setText(m_selected.isEmpty() ? QStringLiteral("Install Selected")
                                            : QStringLiteral("Install %1 Selected").arg(m_selected.size()));
    m_install->setAccessibleName(m_install->text());
    // Disabled with nothing ticked or while engines are installing, so the button cannot start a
    // second install during one.
    m_install->setEnabled(!m_selected.isEmpty() && !model->isInstallingEngines());
}
