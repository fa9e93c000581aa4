/*
 * Builds the settings sheet over the model: a location picker, a folder row with choose and forget
 * buttons, one path row per engine definition in a scroll area, and Rescan and Reset in the
 * footer. User actions go straight to model calls. When the model then announces a change,
 * ModelSheet calls refresh, which sets the picker, the forget button, the folder label and each
 * engine row. The engine rows are made once, from the definitions list, and are never rebuilt.
 */
#include "views/sheets/PreferencesSheet.h"

#include "views/kit/ElidedLabel.h"
#include "views/kit/SegmentedControl.h"
#include "views/kit/SymbolView.h"
#include "views/kit/TextLabel.h"
#include "views/kit/ThemedIcon.h"
#include "views/sheets/EnginePathPreferenceRow.h"
#include "views/sheets/SheetScrollArea.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Puts the symbol left of the headline and pushes both to the left with a stretch. The returned
// widget has no parent until a layout adds it.
QWidget *sectionLabel(const QString &title, const QString &symbol)
{
    auto *label = new QWidget;
    auto *row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolView(symbol, Theme::Role::primaryText, 14, label));
    row->addWidget(new TextLabel(title, Theme::TextStyle::headline));
    row->addStretch();
    return label;
}

} // namespace

// The height of 640 is fixed, so the sheet is not fitted to its content and the engine list
// scrolls instead.
PreferencesSheet::PreferencesSheet(ConverterViewModel *model, QWidget *parent) : ModelSheet(model, 800, 640, parent)
{
    setObjectName(QStringLiteral("preferencesSheet"));
    setWindowTitle(QStringLiteral("Settings"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    const Header header = makeHeader(QStringLiteral("Settings"));
    layout->addLayout(header.layout);

    auto *output = new QVBoxLayout;
    output->setSpacing(10);
    output->addWidget(sectionLabel(QStringLiteral("Where converted files go"), QStringLiteral("tray.and.arrow.down")));
    // Index 0 means the source folder and index 1 the custom folder; both the activated handler
    // and refresh rely on this order.
    m_location = new SegmentedControl({QStringLiteral("Source Folder"), QStringLiteral("Custom Folder")}, this);
    m_location->setObjectName(QStringLiteral("locationPicker"));
    m_location->setAccessibleName(QStringLiteral("Default location"));
    m_location->setFixedWidth(340);
    output->addWidget(m_location);
    auto *folderRow = new QHBoxLayout;
    auto *choose = new QPushButton(QStringLiteral("Choose Folder…"), this);
    choose->setObjectName(QStringLiteral("chooseFolderButton"));
    choose->setAccessibleName(choose->text());
    ThemedIcon::attach(choose, QStringLiteral("folder"));
    m_forgetFolder = new QToolButton(this);
    m_forgetFolder->setObjectName(QStringLiteral("forgetFolderButton"));
    m_forgetFolder->setToolTip(QStringLiteral("Forget the default folder"));
    m_forgetFolder->setAccessibleName(m_forgetFolder->toolTip());
    ThemedIcon::attach(m_forgetFolder, QStringLiteral("xmark.circle"));
    m_folder = new ElidedLabel(this);
    m_folder->setObjectName(QStringLiteral("folderLabel"));
    m_folder->setTextFont(Theme::font(Theme::TextStyle::caption));
    m_folder->setColorRole(Theme::Role::secondaryText);
    // The folder label stops at two lines, so a long path cannot push the engine list down
    // further.
    m_folder->setMaximumLines(2);
    folderRow->addWidget(choose);
    folderRow->addWidget(m_forgetFolder);
    folderRow->addWidget(m_folder, 1, Qt::AlignVCenter);
    output->addLayout(folderRow);
    layout->addLayout(output);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    // A plain horizontal-line frame draws with its WindowText colour, so setting that role gives
    // the line the separator colour.
    QPalette line = divider->palette();
    line.setColor(QPalette::WindowText, Theme::color(Theme::Role::separator, line));
    divider->setPalette(line);
    layout->addWidget(divider);

    auto *engines = new QVBoxLayout;
    engines->setSpacing(10);
    engines->addWidget(sectionLabel(QStringLiteral("Engine locations"), QStringLiteral("cpu")));
    auto *note = new TextLabel(QStringLiteral("Leave a field empty to let Velmora find the engine. Set a path for an "
                                              "engine installed somewhere else."),
                               Theme::TextStyle::caption, Theme::Role::secondaryText);
    note->setWordWrap(true);
    engines->addWidget(note);
    auto *scroll = new SheetScrollArea(this);
    scroll->setObjectName(QStringLiteral("enginePathList"));
    auto *list = new QVBoxLayout(scroll->content());
    list->setContentsMargins(0, 0, 12, 0);
    list->setSpacing(8);
    // One row per engine definition, in definition order, kept in m_rows so refresh can update
    // each one.
    for (const EngineTool &tool : EngineTool::definitions()) {
        auto *row = new EnginePathPreferenceRow(model, tool, scroll->content());
        list->addWidget(row);
        m_rows.append(row);
    }
    list->addStretch();
    engines->addWidget(scroll, 1);
    layout->addLayout(engines, 1);

    auto *footer = new QHBoxLayout;
    auto *rescan = new QPushButton(QStringLiteral("Rescan Engines"), this);
    rescan->setObjectName(QStringLiteral("rescanButton"));
    rescan->setAccessibleName(rescan->text());
    ThemedIcon::attach(rescan, QStringLiteral("arrow.clockwise"));
    auto *reset = new QPushButton(QStringLiteral("Reset Settings"), this);
    reset->setObjectName(QStringLiteral("resetButton"));
    reset->setAccessibleName(reset->text());
    ThemedIcon::attach(reset, QStringLiteral("arrow.counterclockwise"), Theme::Role::red);
    // The destructive look: the title in red.
    QPalette destructive = reset->palette();
    destructive.setColor(QPalette::ButtonText, Theme::color(Theme::Role::red, destructive));
    reset->setPalette(destructive);
    footer->addWidget(rescan);
    footer->addStretch();
    footer->addWidget(reset);
    layout->addLayout(footer);

    // Index 1 maps to the custom folder and any other index to the source folder.
    connect(m_location, &SegmentedControl::activated, this, [this](int index) {
        this->model()->setOutputLocationPreference(index == 1 ? OutputLocationPreference::customFolder
                                                              : OutputLocationPreference::sourceFolder);
    });
    // Each of these actions only calls the model, and what they change appears after the model's
    // change signal leads to refresh.
    connect(choose, &QPushButton::clicked, this, [this] { this->model()->chooseDefaultOutputDirectory(); });
    connect(m_forgetFolder, &QToolButton::clicked, this, [this] { this->model()->clearDefaultOutputDirectory(); });
    connect(rescan, &QPushButton::clicked, this, [this] { this->model()->refreshTools(); });
    connect(reset, &QPushButton::clicked, this, [this] { this->model()->resetSettings(); });
    setDefaultButton(header.done);
    // Fills the picker, the folder label and the rows from the settings before the sheet is first
    // shown.
    refreshNow();
}

void PreferencesSheet::refresh()
{
    const AppSettings &settings = model()->settings();
    // Maps the preference back to the picker's index with the same two-way rule the activated
    // handler uses.
    m_location->setCurrentIndex(settings.outputLocationPreference == OutputLocationPreference::customFolder ? 1 : 0);
    const QString &folder = settings.defaultOutputDirectoryPath;
    // The forget button shows only when a folder is set, and an empty path shows the fallback
    // sentence instead.
    m_forgetFolder->setVisible(!folder.isEmpty());
    m_folder->setText(folder.isEmpty() ? QStringLiteral("Next to each original file.") : folder);
    for (EnginePathPreferenceRow *row : std::as_const(m_rows))
        row->refresh();
}
