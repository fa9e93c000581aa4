/*
 * Registers with the sheet factory one builder for each sheet kind, each a lambda that makes a new
 * view of that sheet for the model and parent widget it is handed. Only the engine prompt builder
 * reads the ActiveSheet it is given; every other builder ignores it and works from the model
 * alone.
 */
#include "shell/SheetBuilders.h"

#include "shell/EnginePromptSheet.h"
#include "shell/InstallingSheet.h"
#include "shell/WelcomeSheet.h"
#include "views/sheets/CoverageReportSheet.h"
#include "views/sheets/EngineSetupSheet.h"
#include "views/sheets/LegalNoticesSheet.h"
#include "views/sheets/PreferencesSheet.h"
#include "views/sheets/SheetFactory.h"

// Must run before the factory is asked to build any of these kinds, since each kind has no view
// here until its builder is set.
void SheetBuilders::install(SheetFactory &factory)
{
    using Kind = ActiveSheet::Kind;
    factory.setBuilder(Kind::welcome, [](ConverterViewModel *model, const ActiveSheet &, QWidget *parent) {
        return new WelcomeSheet(model, parent);
    });
    factory.setBuilder(Kind::engineSetup, [](ConverterViewModel *model, const ActiveSheet &, QWidget *parent) {
        return new EngineSetupSheet(model, parent);
    });
    factory.setBuilder(Kind::coverage, [](ConverterViewModel *model, const ActiveSheet &, QWidget *parent) {
        return new CoverageReportSheet(model, parent);
    });
    factory.setBuilder(Kind::preferences, [](ConverterViewModel *model, const ActiveSheet &, QWidget *parent) {
        return new PreferencesSheet(model, parent);
    });
    // The notices sheet gets the text alone, copied when it opens.
    factory.setBuilder(Kind::legal, [](ConverterViewModel *model, const ActiveSheet &, QWidget *parent) {
        return new LegalNoticesSheet(model->legalNoticeText(), parent);
    });
    factory.setBuilder(Kind::enginePrompt, [](ConverterViewModel *model, const ActiveSheet &sheet, QWidget *parent) {
        // The prompt comes from the active sheet's state, so each prompt sheet shows the prompt it
        // was opened for rather than one held by the model.
        return new EnginePromptSheet(model, sheet.prompt(), parent);
    });
    factory.setBuilder(Kind::installing, [](ConverterViewModel *model, const ActiveSheet &, QWidget *parent) {
        return new InstallingSheet(model, parent);
    });
}
