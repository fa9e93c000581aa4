/*
 * Builds a sheet with a header and subtitle, four total cards, a scrolling list of per-category
 * rows and an engine-setup button, then fills them from the view model. refresh reads the totals
 * from the source-filtered conversions and keeps only categories with at least one conversion. It
 * then grows or shrinks the row list to match and refreshes each row in order. The constructor
 * calls refreshNow last, once every widget refresh touches exists.
 */
#include "views/sheets/CoverageReportSheet.h"

#include "views/kit/TextLabel.h"
#include "views/kit/ThemedIcon.h"
#include "views/sheets/CoverageCategoryRow.h"
#include "views/sheets/CoverageMetric.h"
#include "views/sheets/SheetScrollArea.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

QString CoverageReportSheet::subtitle(const std::optional<QUrl> &selectedFile)
{
    // With no selected file, the subtitle covers the whole catalog.
    if (!selectedFile)
        return QStringLiteral("Every conversion in the catalog, with the engines installed now.");
    // The extension is taken from the URL path and lower-cased, so a file ending in .HEIC gives
    // "Conversions from .heic, with the engines installed now."
    return QStringLiteral("Conversions from .") + QFileInfo(selectedFile->path()).suffix().toLower()
           + QStringLiteral(", with the engines installed now.");
}

CoverageReportSheet::CoverageReportSheet(ConverterViewModel *model, QWidget *parent) : ModelSheet(model, 720, 600, parent)
{
    setObjectName(QStringLiteral("coverageSheet"));
    setWindowTitle(QStringLiteral("What Works on This Mac"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    m_subtitle = new TextLabel(Theme::TextStyle::callout, Theme::Role::secondaryText);
    m_subtitle->setObjectName(QStringLiteral("subtitleLabel"));
    m_subtitle->setWordWrap(true);
    const Header header = makeHeader(QStringLiteral("What Works on This Mac"), m_subtitle);
    layout->addLayout(header.layout);

    auto *totals = new QHBoxLayout;
    totals->setSpacing(10);
    m_ready = new CoverageMetric(QStringLiteral("Ready"), Theme::Role::green, this);
    m_ready->setObjectName(QStringLiteral("readyMetric"));
    m_builtIn = new CoverageMetric(QStringLiteral("Built into macOS"), Theme::Role::teal, this);
    m_builtIn->setObjectName(QStringLiteral("builtInMetric"));
    m_missing = new CoverageMetric(QStringLiteral("Need an engine"), Theme::Role::orange, this);
    m_missing->setObjectName(QStringLiteral("missingEngineMetric"));
    m_unsupported = new CoverageMetric(QStringLiteral("Unsupported"), Theme::Role::secondaryText, this);
    m_unsupported->setObjectName(QStringLiteral("unsupportedMetric"));
    // A stretch factor of 1 on each card gives all four cards equal widths.
    for (CoverageMetric *metric : {m_ready, m_builtIn, m_missing, m_unsupported})
        totals->addWidget(metric, 1);
    layout->addLayout(totals);

    auto *scroll = new SheetScrollArea(this);
    scroll->setObjectName(QStringLiteral("categoryList"));
    auto *list = new QVBoxLayout(scroll->content());
    list->setContentsMargins(0, 0, 12, 0);
    list->setSpacing(8);
    // The rows go in a nested layout placed before the stretch, so rows added later stay above the
    // stretch and it stays at the bottom.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(8);
    list->addLayout(m_rowsLayout);
    list->addStretch();
    layout->addWidget(scroll, 1);

    m_openEngineSetup = new QPushButton(QStringLiteral("Open Engine Setup"), this);
    m_openEngineSetup->setObjectName(QStringLiteral("openEngineSetupButton"));
    m_openEngineSetup->setAccessibleName(m_openEngineSetup->text());
    ThemedIcon::attach(m_openEngineSetup, QStringLiteral("wrench.adjustable"));
    layout->addWidget(m_openEngineSetup, 0, Qt::AlignLeft);

    // The button only switches the model's active sheet to engine setup; it does not open a sheet
    // itself.
    connect(m_openEngineSetup, &QPushButton::clicked, this,
            [this] { this->model()->setActiveSheet(ActiveSheet::engineSetup()); });
    setDefaultButton(header.done);
    refreshNow();
}

void CoverageReportSheet::refresh()
{
    ConverterViewModel *model = this->model();
    m_subtitle->setText(subtitle(model->selectedFile()));
    // The totals come from the source-filtered conversions, the same scope as the subtitle. The
    // category rows come from categoryReadinessStats instead.
    const CatalogReadinessSummary totals = model->readinessSummary(model->sourceFilteredConversions());
    m_ready->setValue(totals.ready);
    m_builtIn->setValue(totals.builtIn);
    m_missing->setValue(totals.missingEngine);
    m_unsupported->setValue(totals.unsupported);

    QList<CategoryReadinessStat> shown;
    // Categories with a total of zero get no row.
    for (const CategoryReadinessStat &stat : model->categoryReadinessStats())
        if (stat.summary.total > 0)
            shown.append(stat);
    // Surplus rows are deleted from the end, and deleting a widget also removes it from its
    // layout. The remaining rows are reused, not rebuilt.
    while (m_rows.size() > shown.size())
        delete m_rows.takeLast();
    while (m_rows.size() < shown.size()) {
        // New rows are created without a parent; addWidget reparents them to the scroll content.
        auto *row = new CoverageCategoryRow;
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
    // Rows are paired with stats by index, so after a refresh a given row may show a different
    // category.
    for (qsizetype i = 0; i < shown.size(); ++i)
        m_rows.at(i)->refresh(shown.at(i));

    // The button is visible only while at least one tool is missing or broken.
    m_openEngineSetup->setVisible(model->missingToolCount() > 0 || model->brokenToolCount() > 0);
}
