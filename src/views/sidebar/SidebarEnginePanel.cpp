/*
 * Builds the sidebar's engine panel and fills it from the view model. The constructor wires three
 * buttons straight to the model: two set the model's active sheet and one rescans the tools.
 * refresh() reads the model on every call. It chooses between spinner and status line, shows or
 * hides the confinement notice and enables or disables the rescan button. statusText() is static
 * and reads only the model, so the status can be computed without a panel. resizeEvent keeps both
 * wrapped labels tall enough for the current width.
 */
#include "views/sidebar/SidebarEnginePanel.h"

#include "app/ConverterViewModel.h"
#include "views/kit/Spinner.h"
#include "views/kit/SymbolView.h"
#include "views/kit/TextLabel.h"
#include "views/kit/ThemedIcon.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// The model pointer is kept and used by the button lambdas and refresh(), so the model has to
// outlive the panel. The child widgets start without a parent and are reparented when they are
// added to the layout at the end of the constructor.
SidebarEnginePanel::SidebarEnginePanel(ConverterViewModel *model, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_status(new TextLabel(Theme::TextStyle::caption)),
      m_spinner(new Spinner(12)),
      m_note(new TextLabel(QStringLiteral("Free engines add formats macOS cannot handle on its own."),
                           Theme::TextStyle::caption, Theme::Role::secondaryText)),
      m_confinement(new TextLabel(QString(), Theme::TextStyle::caption, Theme::Role::orange)),
      m_setup(new QPushButton(QStringLiteral("Engine Setup"))),
      m_rescan(new QPushButton),
      m_coverage(new QPushButton)
{
    auto *title = new TextLabel(QStringLiteral("Engines"), Theme::TextStyle::headline);
    // The style is set again here to add the DemiBold weight; the constructor argument gave only
    // the caption style.
    m_status->setTextStyle(Theme::TextStyle::caption, QFont::DemiBold);
    m_status->setObjectName(QStringLiteral("engineStatus"));
    m_spinner->setObjectName(QStringLiteral("engineStatusSpinner"));
    m_note->setObjectName(QStringLiteral("engineNote"));
    m_note->setWordWrap(true);
    m_confinement->setObjectName(QStringLiteral("confinementNotice"));
    m_confinement->setWordWrap(true);
    // The notice starts hidden; refresh() shows it only when the model has a confinement notice.
    m_confinement->setVisible(false);

    m_setup->setObjectName(QStringLiteral("engineSetupButton"));
    m_setup->setAccessibleName(QStringLiteral("Engine Setup"));
    ThemedIcon::attach(m_setup, QStringLiteral("wrench.adjustable"));
    // The Expanding policy and stretch 1 in the button row let this labelled button take the width
    // the two icon-only buttons leave over.
    m_setup->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button does not open a dialog itself; it only sets the model's active sheet.
    connect(m_setup, &QPushButton::clicked, this, [this] { m_model->setActiveSheet(ActiveSheet::engineSetup()); });

    m_rescan->setObjectName(QStringLiteral("rescanEnginesButton"));
    m_rescan->setToolTip(QStringLiteral("Rescan engines"));
    m_rescan->setAccessibleName(QStringLiteral("Rescan engines"));
    ThemedIcon::attach(m_rescan, QStringLiteral("arrow.clockwise"));
    connect(m_rescan, &QPushButton::clicked, this, [this] { m_model->refreshTools(); });

    m_coverage->setObjectName(QStringLiteral("coverageButton"));
    m_coverage->setToolTip(QStringLiteral("What works on this Mac"));
    m_coverage->setAccessibleName(QStringLiteral("What works on this Mac"));
    ThemedIcon::attach(m_coverage, QStringLiteral("chart.bar.doc.horizontal"));
    connect(m_coverage, &QPushButton::clicked, this, [this] { m_model->setActiveSheet(ActiveSheet::coverage()); });

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new SymbolView(QStringLiteral("cpu"), Theme::Role::primaryText, 14));
    header->addWidget(title);
    header->addStretch(1);
    // Spinner and status share the right end of the header, and refresh() makes exactly one of
    // them visible.
    header->addWidget(m_spinner);
    header->addWidget(m_status);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(m_setup, 1);
    buttons->addWidget(m_rescan);
    buttons->addWidget(m_coverage);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addLayout(header);
    layout->addWidget(m_note);
    layout->addWidget(m_confinement);
    layout->addLayout(buttons);
    setAccessibleName(QStringLiteral("Engines"));
}

void SidebarEnginePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A wrapped label asks for one line at least; the note keeps every line
    // it wraps to at the panel's width, even where the sidebar is short.
    for (TextLabel *label : {m_note, m_confinement}) {
        // A result of zero or less is skipped. Checking the current minimum first avoids setting
        // the same minimum again on every resize.
        const int needed = label->heightForWidth(width());
        if (needed > 0 && label->minimumHeight() != needed)
            label->setMinimumHeight(needed);
    }
}

// Cases in order: a scan with no statuses yet gives none (spinner only); any broken tool gives an
// orange count; no missing tool gives green; otherwise installed of total. For example, 3
// installed and 2 missing give "3 of 5 installed". Because broken is tested first, broken tools
// hide the missing count. A rescan that already has statuses still returns text.
std::optional<SidebarEnginePanel::Status> SidebarEnginePanel::statusText(const ConverterViewModel &model)
{
    if (model.isScanningEngines() && model.toolStatuses().isEmpty())
        return std::nullopt;
    const int broken = model.brokenToolCount();
    // One broken tool reads "1 needs repair"; three read "3 need repair".
    if (broken >= 1) {
        return Status{broken == 1 ? QStringLiteral("1 needs repair") : QString::number(broken) + QStringLiteral(" need repair"),
                      Theme::Role::orange};
    }
    const int missing = model.missingToolCount();
    // The test is missing < 1, so zero and any negative count both read as all installed.
    if (missing < 1)
        return Status{QStringLiteral("All installed"), Theme::Role::green};
    const int installed = model.installedToolCount();
    return Status{QString::number(installed) + QStringLiteral(" of ") + QString::number(installed + missing) +
                      QStringLiteral(" installed"),
                  Theme::Role::secondaryText};
}

void SidebarEnginePanel::refresh()
{
    const std::optional<Status> status = statusText(*m_model);
    // Exactly one of spinner and status line is visible. While the spinner shows, the accessible
    // description keeps the last status text.
    m_spinner->setVisible(!status);
    m_status->setVisible(status.has_value());
    if (status) {
        m_status->setText(status->text);
        m_status->setColorRole(status->color);
        setAccessibleDescription(status->text);
    }
    // Engines that run without their sandbox are a condition to see, not
    // to find in the log alone.
    const std::optional<QString> notice = m_model->confinementNotice();
    // value_or empties the label when there is no notice.
    m_confinement->setText(notice.value_or(QString()));
    m_confinement->setVisible(notice.has_value());
    // This is skipped before the panel has a width; resizeEvent sets the height once a width
    // exists.
    if (notice && width() > 0)
        m_confinement->setMinimumHeight(m_confinement->heightForWidth(width()));
    // The check at start-up runs quietly behind the last launch's findings;
    // a rescan asked for later holds the button until it ends.
    m_rescan->setEnabled(!m_model->isScanningEngines() || !m_model->hasScannedEngines());
}
