// Catalog browsing: filters, search, summaries, the default choice, the
// conversion used for each file, and the engine prompt.
#include "AppTestSupport.h"
#include "app/CatalogBrowser.h"
#include "support/TestFiles.h"

#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Eleven conversions that cover each browsing rule: categories written in two cases ("image" and
// "Image", "video" and "Video"), one category no filter knows ("Photos"), one multi-stage route
// through tiff, one same-format entry, and jpg beside jpeg for aliases. Rows below count on this
// exact order and size, as in "11 shown of 11".
ConversionCatalog fixtureCatalog()
{
    ConversionCatalog catalog;
    catalog.conversions = {
        makeConversion("heic-to-png", {"heic", "png"}, "image"),
        makeConversion("jpeg-to-png", {"jpeg", "png"}, "Image"),
        makeConversion("jpg-to-png-via-tiff", {"jpg", "tiff", "png"}, "image", ConversionKind::multiStage),
        makeConversion("mp4-to-gif", {"mp4", "gif"}, "video"),
        makeConversion("mov-to-mp4", {"mov", "mp4"}, "Video"),
        makeConversion("md-to-html", {"md", "html"}, "document"),
        makeConversion("png-to-png", {"png", "png"}, "image", ConversionKind::same),
        makeConversion("wav-to-mp3", {"wav", "mp3"}, "audio"),
        makeConversion("eml-to-txt", {"eml", "txt"}, "email"),
        makeConversion("cbz-to-pdf", {"cbz", "pdf"}, "comic"),
        makeConversion("xyz-to-png", {"xyz", "png"}, "Photos"),
    };
    return catalog;
}

// Tools each conversion needs, read through tableAssessment. With ffmpeg and magick reported
// missing by dependencies(), jpeg-to-png, jpg-to-png-via-tiff, mp4-to-gif and wav-to-mp3 lack an
// engine, while the entries that need nothing, or need sips, avconvert, pandoc or tar, count as
// ready.
const QHash<QString, QStringList> kNeeds = {
    {"heic-to-png", {"sips"}},   {"jpeg-to-png", {"magick"}}, {"jpg-to-png-via-tiff", {"sips", "magick"}},
    {"mp4-to-gif", {"ffmpeg"}},  {"mov-to-mp4", {"avconvert"}}, {"md-to-html", {"pandoc"}},
    {"png-to-png", {}},          {"wav-to-mp3", {"ffmpeg"}},  {"eml-to-txt", {}},
    {"cbz-to-pdf", {"tar"}},     {"xyz-to-png", {"!"}},
};

// Keeps list order, so comparing these lists also checks the order of the conversions.
QStringList idsOf(const QList<Conversion> &conversions)
{
    QStringList ids;
    for (const Conversion &conversion : conversions)
        ids << conversion.id;
    return ids;
}

} // namespace

class TestBrowsing : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeDesktop m_desktop;

    // A model over the fixture catalog with ffmpeg and magick missing.
    std::unique_ptr<ConverterViewModel> makeModel(ModelDependencies deps)
    {
        auto model = std::make_unique<ConverterViewModel>(std::move(deps));
        // Returns nullptr when the first scan does not finish, so each caller's QVERIFY(model)
        // stops the test there instead of testing a half-built model.
        if (!waitForFirstScan(*model))
            return nullptr;
        return model;
    }
    // Defaults give the fixture catalog and its need table; some tests pass their own catalog and
    // needs for narrower cases. The first argument of toolStatuses is the set reported missing,
    // here ffmpeg and magick.
    ModelDependencies dependencies(ConversionCatalog catalog = fixtureCatalog(),
                                   QHash<QString, QStringList> needs = kNeeds)
    {
        ModelDependencies deps = testDependencies(m_dir.path(), m_desktop);
        deps.loadCatalog = [catalog] { return catalog; };
        deps.supportAssessment = tableAssessment(needs);
        deps.checkTools = [](const ToolPaths &, std::stop_token) { return toolStatuses({"ffmpeg", "magick"}); };
        deps.settingsStore.setWelcomeShown(true);
        return deps;
    }
    // Creates the file under the test folder once, holding one byte, and reuses it on later calls,
    // so rows that queue the same name share it.
    QUrl file(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        if (!QFile::exists(path))
            writeFile(path, "x");
        return QUrl::fromLocalFile(path);
    }

private slots:
    // Test mode keeps QStandardPaths away from the user's real folders for the whole run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Each row holds a queued file name (empty for none), a category, a kind filter and a search
    // text, then the ids expected in catalog order and the caption. The caption's total is the
    // whole catalog unless a queued format limits it, as in "From .jpeg: 2 shown of 2".
    void filters_data()
    {
        QTest::addColumn<QString>("queued");
        QTest::addColumn<ConversionCategory>("category");
        QTest::addColumn<ConversionKindFilter>("kind");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("caption");

        const auto all = ConversionCategory::all;
        const auto any = ConversionKindFilter::all;
        QTest::newRow("everything") << "" << all << any << "" << idsOf(fixtureCatalog().conversions)
                                    << "11 shown of 11";
        // A "to" between a source and a target is dropped and case is ignored, so "HEIC to PNG"
        // finds only heic-to-png.
        QTest::newRow("upper case with the word to") << "" << all << any << "HEIC to PNG"
                                                      << QStringList{"heic-to-png"} << "1 shown of 11";
        QTest::newRow("arrow") << "" << all << any << "heic->png" << QStringList{"heic-to-png"} << "1 shown of 11";
        // Both the ASCII "->" and the U+2192 arrow used in list labels separate source from
        // target, with or without spaces around them.
        QTest::newRow("the list's own arrow") << "" << all << any << "HEIC \u2192 PNG" << QStringList{"heic-to-png"}
                                              << "1 shown of 11";
        QTest::newRow("the list's arrow without spaces") << "" << all << any << "heic\u2192png"
                                                         << QStringList{"heic-to-png"} << "1 shown of 11";
        // A leading "to" is kept as a search word: of the png conversions only xyz-to-png, filed
        // under "Photos", has text containing it, so it alone is shown.
        QTest::newRow("leading to stays a word") << "" << all << any << "to png" << QStringList{"xyz-to-png"}
                                                 << "1 shown of 11";
        // An arrow on its own leaves no search words, and no words filter nothing.
        QTest::newRow("only an arrow keeps everything") << "" << all << any << "->"
                                                        << idsOf(fixtureCatalog().conversions) << "11 shown of 11";
        // Surrounding spaces are trimmed; "mp4" matches as the source of mp4-to-gif and as the
        // target of mov-to-mp4.
        QTest::newRow("spaces around") << "" << all << any << "  mp4  " << QStringList{"mp4-to-gif", "mov-to-mp4"}
                                       << "2 shown of 11";
        // The search is compared with the category as written: lowercase "image" misses
        // jpeg-to-png, filed as "Image", and misses xyz-to-png, filed as "Photos".
        QTest::newRow("category text matched as written")
            << "" << all << any << "image" << QStringList{"heic-to-png", "jpg-to-png-via-tiff", "png-to-png"}
            << "3 shown of 11";
        // The category filter ignores case, so "Image" is filed under image, while "Photos" is
        // filed under no category and is left out.
        QTest::newRow("capitalised categories still filed")
            << "" << ConversionCategory::image << any << ""
            << QStringList{"heic-to-png", "jpeg-to-png", "jpg-to-png-via-tiff", "png-to-png"} << "4 shown of 11";
        // xyz-to-png matches "png", but its unknown category is shown only under all, so under
        // video nothing remains.
        QTest::newRow("unknown category only under all") << "" << ConversionCategory::video << any << "png"
                                                         << QStringList{} << "0 shown of 11";
        QTest::newRow("multi-stage") << "" << all << ConversionKindFilter::multiStage << ""
                                     << QStringList{"jpg-to-png-via-tiff"} << "1 shown of 11";
        QTest::newRow("same") << "" << all << ConversionKindFilter::same << "" << QStringList{"png-to-png"}
                              << "1 shown of 11";
        // "PHOTO.JPEG" is taken as jpeg, and jpg counts as the same format, so the routes starting
        // from either are the only candidates; the total also drops to those 2.
        QTest::newRow("queued JPEG in capitals: aliases too")
            << "PHOTO.JPEG" << all << any << "" << QStringList{"jpeg-to-png", "jpg-to-png-via-tiff"}
            << "From .jpeg: 2 shown of 2";
        // Nothing starts from .unknown, so no source limit applies: the total stays 11 and "gif"
        // still finds mp4-to-gif, while the caption still names the queued format.
        QTest::newRow("queued format nothing starts from")
            << "notes.unknown" << all << any << "gif" << QStringList{"mp4-to-gif"} << "From .unknown: 1 shown of 11";
    }
    void filters()
    {
        QFETCH(QString, queued);
        QFETCH(ConversionCategory, category);
        QFETCH(ConversionKindFilter, kind);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        QFETCH(QString, caption);
        auto model = makeModel(dependencies());
        QVERIFY(model);
        // Files are queued before the filters are set, so the source limit is in place when the
        // search runs.
        if (!queued.isEmpty())
            model->addFiles({file(queued)});
        model->setSelectedCategory(category);
        model->setKindFilter(kind);
        model->setSearchText(search);
        QCOMPARE(idsOf(model->visibleConversions()), expected);
        QCOMPARE(model->scopedSummary(), caption);
        // The default choice is always among what is shown (or nothing).
        if (expected.isEmpty())
            QCOMPARE(model->selectedConversionID(), std::nullopt);
        else
            QVERIFY(expected.contains(*model->selectedConversionID()));
    }

    // Runs through a default pick, a search with one hit, a search with none, an empty search,
    // then a narrowed set followed by a reset.
    void searchPicksAndResetsTheChoice()
    {
        auto model = makeModel(dependencies());
        QVERIFY(model);
        // With no files and no filters, heic-to-png is listed first and its only tool, sips, is
        // not reported missing.
        QCOMPARE(model->selectedConversionID(), std::optional<QString>("heic-to-png"));
        model->setSearchText("gif");
        // The only candidate needs a missing engine: chosen all the same.
        QCOMPARE(model->selectedConversionID(), std::optional<QString>("mp4-to-gif"));
        // When nothing is listed, the pick is cleared rather than left on a hidden conversion.
        model->setSearchText("nothing matches");
        QCOMPARE(model->selectedConversionID(), std::nullopt);
        // Clearing the search does not keep the empty pick: the first listed one, heic-to-png, is
        // chosen again.
        model->setSearchText("");
        QCOMPARE(model->selectedConversionID(), std::optional<QString>("heic-to-png"));

        model->setSelectedCategory(ConversionCategory::video);
        model->setKindFilter(ConversionKindFilter::direct);
        model->setSearchText("mov");
        QCOMPARE(model->selectedConversionID(), std::optional<QString>("mov-to-mp4"));
        // The spy starts only after the narrowed pick, so it counts what the reset alone emits.
        QSignalSpy picks(model.get(), &ConverterViewModel::selectedConversionIDChanged);
        model->resetFilters();
        QCOMPARE(model->selectedCategory(), ConversionCategory::all);
        QCOMPARE(model->kindFilter(), ConversionKindFilter::all);
        QCOMPARE(model->searchText(), QString());
        QCOMPARE(picks.count(), 0);  // mov-to-mp4 stays among the candidates every time
    }

    // Words that name a conversion's source and target pick it, even where a
    // route through that target comes earlier in the list; the list itself
    // keeps catalog order. Real catalog, every engine working.
    void searchPicksTheNamedConversion_data()
    {
        // Each row holds a queued file, a search, the id expected first in the list (empty skips
        // that check) and the id expected to be picked (empty falls back to the first ready listed
        // one).
        QTest::addColumn<QString>("queued");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("firstListed");
        QTest::addColumn<QString>("picked");
        // docx-to-bmp comes before docx-to-pdf in the list, yet "docx pdf" names docx-to-pdf by
        // source and target, so that one is picked.
        QTest::newRow("docx pdf") << "report.docx" << "docx pdf" << "docx-to-bmp" << "docx-to-pdf";
        // With report.docx queued, "pdf" on its own is read as the target for the queued format.
        QTest::newRow("target alone names it for the queued file") << "report.docx" << "pdf" << "docx-to-bmp"
                                                                   << "docx-to-pdf";
        QTest::newRow("upper case with the word to") << "report.docx" << "DOCX to PDF" << "docx-to-bmp"
                                                     << "docx-to-pdf";
        QTest::newRow("the label as listed") << "report.docx" << "docx \u2192 pdf" << "docx-to-bmp" << "docx-to-pdf";
        QTest::newRow("arrow") << "report.docx" << "docx->pdf" << "docx-to-bmp" << "docx-to-pdf";
        QTest::newRow("eml pdf") << "mail.eml" << "eml pdf" << "eml-to-gif" << "eml-to-pdf";
        // Nothing named outright: the first ready conversion of the list.
        QTest::newRow("a route step is not a target") << "report.docx" << "docx pdf bmp" << "docx-to-bmp"
                                                      << "docx-to-bmp";
        // Without a queued file, a bare "pdf" names no source, so the pick follows the first-ready
        // rule.
        QTest::newRow("target alone without a queued file") << "" << "pdf" << "" << "";
        // Word order matters: "pdf docx" names pdf as the source, which gives pdf-to-docx.
        QTest::newRow("target before source") << "" << "pdf docx" << "docx-to-bmp" << "pdf-to-docx";
        // As in the filter rows, a leading "to" stays a search word.
        QTest::newRow("leading to stays a word") << "report.docx" << "to pdf" << "" << "";
    }
    void searchPicksTheNamedConversion()
    {
        QFETCH(QString, queued);
        QFETCH(QString, search);
        QFETCH(QString, firstListed);
        QFETCH(QString, picked);
        // No catalog or tool override is applied here, unlike in dependencies().
        auto model = makeModel(testDependencies(m_dir.path(), m_desktop));
        QVERIFY(model);
        if (!queued.isEmpty())
            model->addFiles({file(queued)});
        model->setSearchText(search);
        const QList<Conversion> listed = model->visibleConversions();
        // The list is the token rule's, in catalog order.
        QList<Conversion> expectedList;
        // The expected list is rebuilt with CatalogBrowser's own token, haystack and match
        // functions over the source-limited conversions. This checks that the model applies them
        // in catalog order, without fixing the catalog's contents in the test.
        const QStringList tokens = CatalogBrowser::searchTokens(search);
        for (const Conversion &c : model->sourceFilteredConversions())
            if (CatalogBrowser::matches(CatalogBrowser::haystack(c), tokens))
                expectedList << c;
        QCOMPARE(idsOf(listed), idsOf(expectedList));
        if (!firstListed.isEmpty())
            QCOMPARE(listed.value(0).id, firstListed);
        if (picked.isEmpty()) {
            // Nothing is named: the first ready one, as before.
            std::optional<QString> first;
            // Takes the first listed conversion whose readiness says it is ready.
            for (const Conversion &c : listed)
                if (!first && model->readiness(c).isReady)
                    first = c.id;
            // If no listed conversion is ready, the first listed one is expected; an empty list
            // expects nullopt.
            if (!first && !listed.isEmpty())
                first = listed.first().id;
            QCOMPARE(model->selectedConversionID(), first);
        } else {
            QCOMPARE(model->selectedConversionID(), std::optional<QString>(picked));
        }
    }

    // The pick stays on a named conversion once made; it moves to a named one
    // from a route that only passes through the target; among named ones a
    // ready one comes first, and a named one that lacks an engine still beats
    // a ready route elsewhere (the inspector then offers the install).
    void namedConversionsPickedReadyFirst()
    {
        // Two docx routes, one through pdf to bmp and one straight to pdf, plus jpeg and jpg
        // routes to png.
        ConversionCatalog catalog;
        catalog.conversions = {
            makeConversion("docx-to-bmp", {"docx", "pdf", "bmp"}, "document", ConversionKind::multiStage),
            makeConversion("docx-to-pdf", {"docx", "pdf"}, "document"),
            makeConversion("jpeg-to-png", {"jpeg", "png"}, "image"),
            makeConversion("jpg-to-png", {"jpg", "png"}, "image"),
        };
        // sips works while ffmpeg and magick are missing, so docx-to-bmp is ready, docx-to-pdf and
        // jpeg-to-png lack an engine, and jpg-to-png needs nothing.
        const QHash<QString, QStringList> needs = {
            {"docx-to-bmp", {"sips"}}, {"docx-to-pdf", {"ffmpeg"}}, {"jpeg-to-png", {"magick"}}, {"jpg-to-png", {}}};
        auto model = makeModel(dependencies(catalog, needs));
        QVERIFY(model);
        model->addFiles({file("report.docx")});
        // With no search, the first ready candidate for .docx is the route through pdf.
        QCOMPARE(model->selectedConversionID(), std::optional<QString>("docx-to-bmp"));
        model->setSearchText("pdf");
        // "pdf" names docx-to-pdf as the target, so it is picked even though ffmpeg is missing and
        // docx-to-bmp is ready.
        QCOMPARE(model->selectedConversionID(), std::optional<QString>("docx-to-pdf"));
        model->setSearchText("docx pdf");
        QCOMPARE(model->selectedConversionID(), std::optional<QString>("docx-to-pdf"));
        model->setSearchText("");
        // The selection is still a candidate, so it stays.
        QCOMPARE(model->selectedConversionID(), std::optional<QString>("docx-to-pdf"));

        model->clearQueue();
        // A .jpg file also draws on jpeg-to-png, since jpg and jpeg are one format.
        model->addFiles({file("photo.jpg")});
        model->setSearchText("png");
        // Both routes end at png. jpeg-to-png is listed first but lacks magick, so the ready
        // jpg-to-png is picked.
        QCOMPARE(model->selectedConversionID(), std::optional<QString>("jpg-to-png"));
    }

    void summaries()
    {
        auto model = makeModel(dependencies());
        QVERIFY(model);
        // ready: heic, mov, md, png-png, eml, cbz (built in: all but md); unsupported: xyz
        QCOMPARE(model->catalogSummary(), (CatalogReadinessSummary{11, 6, 4, 1, 5}));
        // Within image, heic-to-png and png-to-png are ready, while jpeg-to-png and the tiff route
        // lack magick.
        model->setSelectedCategory(ConversionCategory::image);
        QCOMPARE(model->visibleReadinessSummary(), (CatalogReadinessSummary{4, 2, 2, 0, 2}));
        const QList<CategoryReadinessStat> stats = model->categoryReadinessStats();
        // Seven entries, with all first and then one per category; this test reads index 2 as
        // video.
        QCOMPARE(stats.size(), 7);
        QCOMPARE(stats[0].summary, model->catalogSummary());
        QCOMPARE(stats[2].category, ConversionCategory::video);
        // Within video, mov-to-mp4 is ready and mp4-to-gif lacks ffmpeg.
        QCOMPARE(stats[2].summary, (CatalogReadinessSummary{2, 1, 1, 0, 1}));
        const QList<CategoryStat> counts = model->categoryStats(model->catalog().conversions);
        // The format count of 16 agrees with counting only sources and targets: the fixture names
        // 17 formats, and tiff appears only as a route step. For the same reason image counts
        // heic, png, jpeg and jpg.
        QCOMPARE(counts[0], (CategoryStat{ConversionCategory::all, 11, 16}));
        // jpg and jpeg count as two formats.
        QCOMPARE(counts[3], (CategoryStat{ConversionCategory::image, 4, 4}));
        // Audio's two formats are wav and mp3, from its one conversion.
        QCOMPARE(counts[1], (CategoryStat{ConversionCategory::audio, 1, 2}));
    }

    void conversionForEachFile_data()
    {
        // Each row holds candidate conversions in catalog order, a selected id (empty for none),
        // the file's extension, and the id expected for the target bbb (empty when none fits).
        QTest::addColumn<QList<Conversion>>("candidates");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("expected");
        const Conversion readyMulti = makeConversion("ready-multi", {"aaa", "ccc", "bbb"}, "image", ConversionKind::multiStage);
        const Conversion needsEngine = makeConversion("needs-engine", {"aaa", "bbb"}, "image");
        const Conversion direct1 = makeConversion("direct-1", {"aaa", "bbb"}, "image");
        // direct2 is made with three formats but relabelled direct in the test body, so it differs
        // from direct1 only in its number of steps.
        Conversion direct2 = makeConversion("direct-2", {"aaa", "ccc", "bbb"}, "image");
        // twin copies direct1 under another id, so the tie row has two equal candidates.
        Conversion twin = direct1;
        twin.id = "direct-1-twin";
        const Conversion alias = makeConversion("jpeg-alias", {"jpeg", "bbb"}, "image", ConversionKind::multiStage);
        const Conversion jpg = makeConversion("jpg-direct", {"jpg", "bbb"}, "image");
        // needs-engine is the only candidate that needs ffmpeg, which is reported missing; every
        // other candidate needs sips.
        QTest::newRow("ready beats direct") << QList<Conversion>{needsEngine, readyMulti} << "" << "aaa"
                                            << "ready-multi";
        // After relabelling, direct-2 is direct and readyMulti is multi-stage; both are ready.
        QTest::newRow("direct beats multi-stage") << QList<Conversion>{readyMulti, direct2} << "" << "aaa"
                                                  << "direct-2";
        QTest::newRow("fewer steps") << QList<Conversion>{direct2, direct1} << "" << "aaa" << "direct-1";
        QTest::newRow("tie keeps the earlier") << QList<Conversion>{direct1, twin} << "" << "aaa" << "direct-1";
        // The selection applies across the jpg/jpeg alias, even against a direct jpg route.
        QTest::newRow("selected alias wins") << QList<Conversion>{jpg, alias} << "jpeg-alias" << "jpg"
                                             << "jpeg-alias";
        QTest::newRow("none") << QList<Conversion>{jpg} << "" << "png" << "";
    }
    void conversionForEachFile()
    {
        QFETCH(QList<Conversion>, candidates);
        QFETCH(QString, selected);
        QFETCH(QString, extension);
        QFETCH(QString, expected);
        ConversionCatalog catalog;
        catalog.conversions = candidates;
        QHash<QString, QStringList> needs;
        for (Conversion &c : catalog.conversions) {
            if (c.id == "direct-2")
                c.kind = ConversionKind::direct;
            needs.insert(c.id, c.id == "needs-engine" ? QStringList{"ffmpeg"} : QStringList{"sips"});
        }
        auto model = makeModel(dependencies(catalog, needs));
        QVERIFY(model);
        model->setSelectedConversionID(selected.isEmpty() ? std::nullopt : std::optional(selected));
        // Asks which conversion the model would use for a file of this extension going to bbb, the
        // target every candidate shares.
        const auto found = model->conversion(extension, "bbb");
        QCOMPARE(found ? found->id : QString(), expected);
    }

    // Convert asks for engines first when queued files need installable ones.
    void enginePromptBeforeARun_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QSet<QString>>("missing");
        QTest::addColumn<QStringList>("promptTools");
        QTest::addColumn<int>("ready");
        QTest::addColumn<QString>("purpose");
        // a.txt has no route to png, b.heic is ready through sips, and c.jpeg needs magick. So one
        // of the three files is ready and only magick is offered.
        QTest::newRow("three files") << QStringList{"a.txt", "b.heic", "c.jpeg"} << QSet<QString>{"magick"}
                                     << QStringList{"magick"} << 1 << "to convert these 3 files to PNG";
        QTest::newRow("one file") << QStringList{"Holiday photo.jpeg"} << QSet<QString>{"magick"}
                                  << QStringList{"magick"} << 0 << "to convert Holiday photo.jpeg to PNG";
        // sips is treated as a system tool here: its absence brings no prompt, and the run starts.
        QTest::newRow("only a system tool missing: no prompt")
            << QStringList{"b.heic"} << QSet<QString>{"sips"} << QStringList{} << 0 << "";
        // Nothing is missing but magick is reported broken, so the prompt offers magick for
        // repair.
        QTest::newRow("broken engine to repair") << QStringList{"c.jpeg"} << QSet<QString>{} << QStringList{"magick"}
                                                 << 0 << "to convert c.jpeg to PNG";
    }
    void enginePromptBeforeARun()
    {
        QFETCH(QStringList, files);
        QFETCH(QSet<QString>, missing);
        QFETCH(QStringList, promptTools);
        QFETCH(int, ready);
        QFETCH(QString, purpose);
        ModelDependencies deps = dependencies();
        QHash<QString, QString> broken;
        // An empty missing set marks the broken-engine row.
        if (missing.isEmpty())
            broken.insert("magick", "cannot start");
        deps.checkTools = [missing, broken](const ToolPaths &, std::stop_token) { return toolStatuses(missing, broken); };
        // Counts calls into convert; the count must stay zero while a prompt is up.
        std::atomic<int> conversions = 0;
        deps.convert = [&conversions](const ConversionRequest &request, LogCallback, ProgressCallback,
                                      std::stop_token) {
            ++conversions;
            return request.input + ".png";
        };
        auto model = makeModel(deps);
        QVERIFY(model);
        QList<QUrl> urls;
        for (const QString &name : files)
            urls << file(name);
        model->addFiles(urls);
        model->setSelectedConversionID("heic-to-png");
        const QStringList logBefore = model->logLines();
        model->convert(false);
        // Without a prompt the run starts at once, and the test waits until it ends before the
        // model is destroyed.
        if (promptTools.isEmpty()) {
            QVERIFY(model->isConverting());
            QTRY_VERIFY(!model->isConverting());
            return;
        }
        QVERIFY(model->activeSheet());
        QCOMPARE(model->activeSheet()->kind(), ActiveSheet::Kind::enginePrompt);
        const EnginePrompt prompt = model->activeSheet()->prompt();
        QCOMPARE(prompt.toolIDs, promptTools);
        QCOMPARE(prompt.readyCount, ready);
        QCOMPARE(prompt.totalCount, files.size());
        QCOMPARE(prompt.purpose, purpose);
        QVERIFY(!model->isConverting());
        QCOMPARE(model->logLines(), logBefore);
        // A second request is a new prompt, hence a new sheet.
        model->convert(false);
        QVERIFY(model->activeSheet()->prompt().id != prompt.id);
        QCOMPARE(conversions.load(), 0);
    }

    void missingRequirementsOfTheSelection()
    {
        ModelDependencies deps = dependencies();
        // pandoc is reported broken and ffmpeg missing, sips is present, and mystery appears in no
        // status at all.
        deps.checkTools = [](const ToolPaths &, std::stop_token) {
            return toolStatuses({"ffmpeg"}, {{"pandoc", "broken"}});
        };
        QHash<QString, QStringList> needs = kNeeds;
        needs["md-to-html"] = {"pandoc", "sips", "ffmpeg", "mystery"};
        deps.supportAssessment = tableAssessment(needs);
        auto model = makeModel(deps);
        QVERIFY(model);
        model->setSelectedConversionID("md-to-html");
        QStringList ids;
        for (const auto &requirement : model->missingSelectedToolRequirements())
            ids << requirement.tool.id;
        // The order follows the need list. Only sips, which works, is left out, and an unknown
        // tool counts as missing.
        QCOMPARE(ids, (QStringList{"pandoc", "ffmpeg", "mystery"}));
        model->setSelectedConversionID(std::nullopt);
        // With nothing selected, the list of missing requirements is empty.
        QVERIFY(model->missingSelectedToolRequirements().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBrowsing)
#include "tst_browsing.moc"
