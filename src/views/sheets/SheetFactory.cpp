/*
 * Turns a sheet kind into its dialog. make() first calls the builder registered with setBuilder
 * for that kind, keyed by the kind's integer value. When there is no builder, or an empty one, it
 * builds a PendingSheet from the static title, symbol, width and height tables. For the legal
 * kind, that PendingSheet also carries the model's legal notice text. The width and height tables
 * use SheetDialog's sizing rule: a nullopt height leaves the height to the content.
 */
#include "views/sheets/SheetFactory.h"

#include "app/ConverterViewModel.h"
#include "views/sheets/PendingSheet.h"

SheetFactory::SheetFactory() = default;

void SheetFactory::setBuilder(ActiveSheet::Kind kind, Builder builder)
{
    // insert replaces any builder already set for the same kind.
    m_builders.insert(int(kind), std::move(builder));
}

SheetDialog *SheetFactory::make(ConverterViewModel *model, const ActiveSheet &sheet, QWidget *parent) const
{
    const auto it = m_builders.constFind(int(sheet.kind()));
    // An empty std::function counts as unregistered, so setting an empty builder brings back the
    // PendingSheet.
    if (it != m_builders.constEnd() && *it)
        return (*it)(model, sheet, parent);
    // The text stays nullopt for every other kind, and also when no model is given.
    std::optional<QString> text;
    if (sheet.kind() == ActiveSheet::Kind::legal && model)
        text = model->legalNoticeText();
    // The PendingSheet takes the same size the built sheet would have.
    return new PendingSheet(title(sheet.kind()), symbol(sheet.kind()), text, width(sheet.kind()), height(sheet.kind()),
                            parent);
}

int SheetFactory::width(ActiveSheet::Kind kind)
{
    switch (kind) {
    case ActiveSheet::Kind::welcome: return 640;
    case ActiveSheet::Kind::engineSetup: return 760;
    case ActiveSheet::Kind::coverage: return 720;
    case ActiveSheet::Kind::preferences: return 800;
    case ActiveSheet::Kind::legal: return 720;
    case ActiveSheet::Kind::enginePrompt: return 560;
    case ActiveSheet::Kind::installing: return 600;
    }
    // Reached only for a value outside the listed enumerators.
    return 600;
}

// Example: welcome gets width 640 and nullopt here, so SheetDialog fixes only its width.
std::optional<int> SheetFactory::height(ActiveSheet::Kind kind)
{
    switch (kind) {
    case ActiveSheet::Kind::engineSetup: return 680;
    case ActiveSheet::Kind::coverage: return 600;
    case ActiveSheet::Kind::preferences: return 640;
    case ActiveSheet::Kind::legal: return 560;
    case ActiveSheet::Kind::welcome:
    case ActiveSheet::Kind::enginePrompt:
    case ActiveSheet::Kind::installing: return std::nullopt;
    }
    return std::nullopt;
}

QString SheetFactory::title(ActiveSheet::Kind kind)
{
    switch (kind) {
    case ActiveSheet::Kind::welcome: return QStringLiteral("Welcome to Velmora");
    case ActiveSheet::Kind::engineSetup: return QStringLiteral("Engine Setup");
    case ActiveSheet::Kind::coverage: return QStringLiteral("What Works on This Mac");
    case ActiveSheet::Kind::preferences: return QStringLiteral("Settings");
    case ActiveSheet::Kind::legal: return QStringLiteral("Legal Notices");
    case ActiveSheet::Kind::enginePrompt: return QStringLiteral("Engines Needed");
    case ActiveSheet::Kind::installing: return QStringLiteral("Installing");
    }
    // For a value outside the enumerators the title is empty.
    return {};
}

QString SheetFactory::symbol(ActiveSheet::Kind kind)
{
    switch (kind) {
    case ActiveSheet::Kind::welcome: return QStringLiteral("tray.and.arrow.down");
    case ActiveSheet::Kind::engineSetup: return QStringLiteral("wrench.adjustable");
    case ActiveSheet::Kind::coverage: return QStringLiteral("chart.bar.doc.horizontal");
    case ActiveSheet::Kind::preferences: return QStringLiteral("gearshape");
    case ActiveSheet::Kind::legal: return QStringLiteral("info.circle");
    case ActiveSheet::Kind::enginePrompt: return QStringLiteral("shippingbox");
    case ActiveSheet::Kind::installing: return QStringLiteral("arrow.down.circle");
    }
    // Falls back to the same symbol the legal sheet uses.
    return QStringLiteral("info.circle");
}
