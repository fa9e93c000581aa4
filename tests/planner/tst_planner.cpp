// Route planner: which step performs a hop and which tools it needs.
#include "core/ConversionEngine.h"
#include "core/FormatSets.h"

#include <QTest>

namespace {

QString kindName(StepRunner::Kind kind)
{
    // Names are looked up by the enum's integer value, so they must stay in the order of
    // StepRunner::Kind's enumerators. A new kind needs its name added here.
    static const char *const names[] = {
        "copy", "ffmpeg", "afconvert", "avconvert", "videoFrame", "magick", "sips", "icns",
        "ico", "libreOffice", "pandoc", "textutil", "renderPDF", "emlToHTML", "emlToText", "msgToEML",
        "imageToHTML", "comicToPDF", "comicRepack", "comicCover", "pdfToText", "pdfToComic", "chain",
    };
    return QString::fromLatin1(names[static_cast<int>(kind)]);
}

// A compact, comparable picture of a plan: "kind(payload)", or "absent".
QString runnerText(const std::optional<StepPlan> &plan)
{
    if (!plan)
        return QStringLiteral("absent");
    const StepRunner &runner = plan->runner();
    QString text = kindName(runner.kind);
    switch (runner.kind) {
    case StepRunner::Kind::icns:
    case StepRunner::Kind::imageToHTML:
        // The optional transcoder is shown, with empty parentheses when there is none: "icns()"
        // for PNG but "icns(magick)" for PCX.
        return text + '(' + runner.transcoder.value_or(QString()) + ')';
    case StepRunner::Kind::comicToPDF:
    case StepRunner::Kind::comicCover:
        return text + '(' + runner.extractor + ')';
    case StepRunner::Kind::comicRepack:
        // Both tools are shown, extractor first, as in "comicRepack(unar,tar)".
        return text + '(' + runner.extractor + ',' + runner.packer + ')';
    case StepRunner::Kind::pdfToComic:
        return text + '(' + runner.packer + ')';
    case StepRunner::Kind::chain:
        // A chain shows its whole extension route, as in "chain(msg,eml,html,pdf)".
        return text + '(' + runner.extensions.join(',') + ')';
    default:
        return text;
    }
}

// "tool: reason" per requirement, in order.
QStringList requirementTexts(const std::optional<StepPlan> &plan)
{
    // A missing plan gives an empty list, the same as a plan with no requirements, so "absent"
    // rows expect L{}.
    QStringList texts;
    if (plan)
        for (const StepToolRequirement &requirement : plan->requirements())
            texts << requirement.toolID + QStringLiteral(": ") + requirement.reason;
    return texts;
}

QSet<QString> toolSet(const QString &spaceSeparated)
{
    // Empty parts are skipped, so "" gives an empty set: no tool counts as working.
    const QStringList ids = spaceSeparated.split(' ', Qt::SkipEmptyParts);
    return QSet<QString>(ids.begin(), ids.end());
}

// kAll holds every tool ID the rows use. It serves rows whose answer must not change even when
// every tool is present.
const QString kAll = QStringLiteral("ffmpeg soffice pandoc magick unar msgconvert sips afconvert avconvert "
                                    "textutil iconutil zip tar");

} // namespace

class TestPlanner : public QObject {
    Q_OBJECT

private slots:
    // Each row: hop, working tools, expected step and requirements.
    void planHop_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("tools");
        QTest::addColumn<QString>("runner");
        QTest::addColumn<QStringList>("requirements");
        using L = QStringList;

        // Known failing pairs win over everything, also in another case.
        QTest::newRow("raw png refused") << "raw" << "png" << kAll << "absent" << L{};
        // The uppercase row shows the refusal ignores letter case.
        QTest::newRow("RAW PNG refused") << "RAW" << "PNG" << kAll << "absent" << L{};
        // Requirements name the tool even when it is not in the working set. The set only chooses
        // between alternatives, as "mp3 mp3 ffmpeg missing" also shows.
        QTest::newRow("raw tif not listed") << "raw" << "tif" << "" << "sips" << L{"sips: RAW to TIF image conversion"};

        // Same format: images re-encoded, media transcoded, the rest copied.
        QTest::newRow("png png no magick") << "png" << "png" << "" << "sips" << L{"sips: PNG to PNG image conversion"};
        QTest::newRow("png png magick") << "png" << "png" << "magick" << "magick"
                                        << L{"magick: PNG to PNG image conversion"};
        QTest::newRow("icns icns copy") << "icns" << "icns" << kAll << "copy" << L{};
        QTest::newRow("txt txt copy") << "txt" << "txt" << kAll << "copy" << L{};
        // Extensions that differ only in case count as the same format, so even an unknown one is
        // copied.
        QTest::newRow("unknown same copy") << "zzz" << "ZZZ" << "" << "copy" << L{};
        QTest::newRow("cr2 cr2 absent") << "cr2" << "cr2" << kAll << "absent" << L{};
        QTest::newRow("eps eps absent") << "eps" << "eps" << kAll << "absent" << L{};
        QTest::newRow("mp3 mp3 ffmpeg missing") << "mp3" << "mp3" << "" << "ffmpeg"
                                                << L{"ffmpeg: MP3 to MP3 media conversion"};
        // EML to EML is copied before any e-mail rule is reached.
        QTest::newRow("eml eml copy before email") << "eml" << "eml" << "" << "copy" << L{};
        // jpg and jpeg are compared as text, not as formats, so this pair is converted rather than
        // copied.
        QTest::newRow("jpg jpeg is not same") << "jpg" << "jpeg" << "" << "sips"
                                              << L{"sips: JPG to JPEG image conversion"};

        // E-mail.
        QTest::newRow("eml html") << "eml" << "html" << "" << "emlToHTML" << L{};
        QTest::newRow("eml txt") << "eml" << "txt" << "" << "emlToText" << L{};
        QTest::newRow("msg eml") << "msg" << "eml" << "" << "msgToEML" << L{"msgconvert: Outlook MSG import"};
        // MSG goes through EML. Only msgconvert is required, because the later hops are built in.
        QTest::newRow("msg html") << "msg" << "html" << "" << "chain(msg,eml,html)"
                                  << L{"msgconvert: Outlook MSG import"};
        QTest::newRow("msg pdf") << "msg" << "pdf" << "" << "chain(msg,eml,html,pdf)"
                                 << L{"msgconvert: Outlook MSG import"};
        // EML to PNG renders through HTML and PDF, and only the last hop needs a tool.
        QTest::newRow("eml png") << "eml" << "png" << "" << "chain(eml,html,pdf,png)"
                                 << L{"sips: PDF to PNG image conversion"};
        QTest::newRow("eml gif absent") << "eml" << "gif" << kAll << "absent" << L{};
        QTest::newRow("eml msg absent") << "eml" << "msg" << kAll << "absent" << L{};
        QTest::newRow("pdf eml absent") << "pdf" << "eml" << kAll << "absent" << L{};

        // Comics come before the PDF rules.
        QTest::newRow("cbz cbt without unar")
            << "cbz" << "cbt" << "" << "comicRepack(tar,tar)" << L{"tar: CBZ extraction"};
        QTest::newRow("cbz cbt with unar")
            << "cbz" << "cbt" << "unar" << "comicRepack(unar,tar)"
            << L{"unar: CBZ extraction", "tar: CBT archive creation"};
        // CBR extraction always names unar, whatever tools are present.
        QTest::newRow("cbr pdf always unar") << "cbr" << "pdf" << "" << "comicToPDF(unar)" << L{"unar: CBR extraction"};
        QTest::newRow("cbt cbz") << "cbt" << "cbz" << "" << "comicRepack(tar,zip)"
                                 << L{"tar: CBT extraction", "zip: CBZ archive creation"};
        QTest::newRow("cbz png cover magick") << "cbz" << "png" << "magick" << "comicCover(tar)"
                                              << L{"tar: CBZ extraction", "magick: cover page to PNG"};
        QTest::newRow("cbz png cover sips") << "cbz" << "png" << "" << "comicCover(tar)"
                                            << L{"tar: CBZ extraction", "sips: cover page to PNG"};
        // A WEBP cover needs magick even when magick is missing; sips is not used as a fallback
        // for WEBP.
        QTest::newRow("cbz webp cover magick missing") << "cbz" << "webp" << "" << "comicCover(tar)"
                                                       << L{"tar: CBZ extraction", "magick: cover page to WEBP"};
        QTest::newRow("cbz icns cover absent") << "cbz" << "icns" << kAll << "absent" << L{};
        QTest::newRow("cbz mp4 absent") << "cbz" << "mp4" << kAll << "absent" << L{};
        // PDF to a comic only packs, with zip for CBZ and tar for CBT. CBR output has no plan.
        QTest::newRow("pdf cbz") << "pdf" << "cbz" << "" << "pdfToComic(zip)" << L{"zip: CBZ archive creation"};
        QTest::newRow("pdf cbt") << "pdf" << "cbt" << "" << "pdfToComic(tar)" << L{"tar: CBT archive creation"};
        QTest::newRow("pdf cbr absent") << "pdf" << "cbr" << kAll << "absent" << L{};
        QTest::newRow("png cbz absent") << "png" << "cbz" << kAll << "absent" << L{};

        // From PDF.
        QTest::newRow("pdf txt") << "pdf" << "txt" << "" << "pdfToText" << L{};
        QTest::newRow("pdf markdown") << "pdf" << "markdown" << "" << "pdfToText" << L{};
        // With soffice, PDF to DOCX is imported by LibreOffice. Without it, the route goes through
        // plain text and textutil, while PPTX always names soffice.
        QTest::newRow("pdf docx soffice") << "pdf" << "docx" << "soffice" << "libreOffice"
                                          << L{"soffice: PDF import for DOCX"};
        QTest::newRow("pdf docx no soffice")
            << "pdf" << "docx" << "" << "chain(pdf,txt,docx)" << L{"textutil: TXT to DOCX with the macOS text system"};
        QTest::newRow("pdf pptx always soffice") << "pdf" << "pptx" << "" << "libreOffice"
                                                 << L{"soffice: PDF import for PPTX"};
        QTest::newRow("pdf png sips with magick") << "pdf" << "png" << "magick" << "sips"
                                                  << L{"sips: PDF to PNG image conversion"};
        QTest::newRow("pdf webp absent") << "pdf" << "webp" << kAll << "absent" << L{};
        // The PDF-to-Markdown hop is built in, so only pandoc's hop adds a requirement.
        QTest::newRow("pdf epub") << "pdf" << "epub" << "" << "chain(pdf,md,epub)"
                                  << L{"pandoc: MD to EPUB document conversion"};
        QTest::newRow("pdf html no soffice") << "pdf" << "html" << "" << "chain(pdf,txt,html)"
                                             << L{"textutil: TXT to HTML with the macOS text system"};
        QTest::newRow("pdf mp3 absent") << "pdf" << "mp3" << kAll << "absent" << L{};

        // Images.
        QTest::newRow("png html") << "png" << "html" << "" << "imageToHTML()" << L{};
        QTest::newRow("tiff html sips") << "tiff" << "html" << "" << "imageToHTML(sips)"
                                        << L{"sips: TIFF to PNG for the web page"};
        QTest::newRow("eps html absent") << "eps" << "html" << kAll << "absent" << L{};
        QTest::newRow("pcx html magick") << "pcx" << "html" << "" << "imageToHTML(magick)"
                                         << L{"magick: PCX to PNG for the web page"};
        QTest::newRow("png icns") << "png" << "icns" << "" << "icns()" << L{"iconutil: ICNS package"};
        QTest::newRow("eps icns absent") << "eps" << "icns" << kAll << "absent" << L{};
        QTest::newRow("pcx icns") << "pcx" << "icns" << "" << "icns(magick)"
                                  << L{"magick: PCX to PNG for the icon", "iconutil: ICNS package"};
        QTest::newRow("mp4 icns absent") << "mp4" << "icns" << kAll << "absent" << L{};
        // With magick, CR2 to WEBP goes through PNG: sips decodes the raw file and magick writes
        // WEBP. CR2 to JPG stays with sips.
        QTest::newRow("cr2 webp magick")
            << "cr2" << "webp" << "magick" << "chain(cr2,png,webp)"
            << L{"sips: CR2 to PNG image conversion", "magick: PNG to WEBP image conversion"};
        QTest::newRow("cr2 jpg sips") << "cr2" << "jpg" << "magick" << "sips" << L{"sips: CR2 to JPG image conversion"};
        // ICO is written by the built-in step when magick is missing. Magick takes PNG input when
        // present, but CR2 input keeps the built-in step even with magick.
        QTest::newRow("png ico builtin") << "png" << "ico" << "" << "ico" << L{};
        QTest::newRow("png ico magick") << "png" << "ico" << "magick" << "magick"
                                        << L{"magick: PNG to ICO image conversion"};
        QTest::newRow("cr2 ico builtin with magick") << "cr2" << "ico" << "magick" << "ico" << L{};
        QTest::newRow("eps ico absent") << "eps" << "ico" << kAll << "absent" << L{};
        QTest::newRow("pcx ico magick missing") << "pcx" << "ico" << "" << "magick"
                                                << L{"magick: PCX to ICO image conversion"};
        QTest::newRow("ico png sips with magick") << "ico" << "png" << "magick" << "sips"
                                                  << L{"sips: ICO to PNG image conversion"};
        QTest::newRow("icns webp magick missing") << "icns" << "webp" << "" << "magick"
                                                  << L{"magick: ICNS to WEBP image conversion"};
        QTest::newRow("ico icns") << "ico" << "icns" << "" << "icns()" << L{"iconutil: ICNS package"};
        QTest::newRow("png cr2 absent") << "png" << "cr2" << kAll << "absent" << L{};
        QTest::newRow("jpg pdf") << "jpg" << "pdf" << "" << "sips" << L{"sips: JPG to PDF image conversion"};
        // What this ImageMagick refuses (PDF family) or converts without the
        // alpha channel (HEIC, AVIF) goes to sips, magick or not.
        QTest::newRow("jpg pdf sips with magick") << "jpg" << "pdf" << kAll << "sips"
                                                  << L{"sips: JPG to PDF image conversion"};
        QTest::newRow("png eps absent") << "png" << "eps" << kAll << "absent" << L{};
        QTest::newRow("heic gif sips with magick") << "heic" << "gif" << kAll << "sips"
                                                   << L{"sips: HEIC to GIF image conversion"};
        QTest::newRow("png avif sips with magick") << "png" << "avif" << kAll << "sips"
                                                   << L{"sips: PNG to AVIF image conversion"};
        QTest::newRow("avif webp absent") << "avif" << "webp" << kAll << "absent" << L{};
        QTest::newRow("cbz heic cover sips with magick") << "cbz" << "heic" << kAll << "comicCover(unar)"
                                                         << L{"unar: CBZ extraction", "sips: cover page to HEIC"};
        QTest::newRow("eml png sips with magick") << "eml" << "png" << kAll << "chain(eml,html,pdf,png)"
                                                  << L{"sips: PDF to PNG image conversion"};
        QTest::newRow("gif mp4 falls to media") << "gif" << "mp4" << "ffmpeg" << "ffmpeg"
                                                << L{"ffmpeg: GIF to MP4 media conversion"};
        QTest::newRow("png docx absent") << "png" << "docx" << kAll << "absent" << L{};

        // Media.
        QTest::newRow("mp3 png absent") << "mp3" << "png" << kAll << "absent" << L{};
        QTest::newRow("mp3 gif absent") << "mp3" << "gif" << kAll << "absent" << L{};
        QTest::newRow("png mp3 absent") << "png" << "mp3" << kAll << "absent" << L{};
        QTest::newRow("mp4 png ffmpeg") << "mp4" << "png" << "ffmpeg" << "ffmpeg"
                                        << L{"ffmpeg: MP4 to PNG media conversion"};
        // Without ffmpeg, a frame is taken by the built-in videoFrame step, which needs no tool.
        QTest::newRow("mp4 png videoFrame") << "mp4" << "png" << "" << "videoFrame" << L{};
        // Only the magick hop is listed when ffmpeg is missing, since the frame hop then needs no
        // tool.
        QTest::newRow("mp4 webp") << "mp4" << "webp" << "" << "chain(mp4,png,webp)"
                                  << L{"magick: PNG to WEBP image conversion"};
        QTest::newRow("mp4 webp ffmpeg")
            << "mp4" << "webp" << "ffmpeg magick" << "chain(mp4,png,webp)"
            << L{"ffmpeg: MP4 to PNG media conversion", "magick: PNG to WEBP image conversion"};
        // A HEIC frame comes straight from videoFrame, but with ffmpeg present the route goes
        // through PNG and sips.
        QTest::newRow("mov heic no ffmpeg") << "mov" << "heic" << "" << "videoFrame" << L{};
        QTest::newRow("mov heic ffmpeg") << "mov" << "heic" << "ffmpeg" << "chain(mov,png,heic)"
                                         << L{"ffmpeg: MOV to PNG media conversion",
                                              "sips: PNG to HEIC image conversion"};
        QTest::newRow("wav m4a afconvert") << "wav" << "m4a" << "" << "afconvert"
                                           << L{"afconvert: WAV to M4A with Core Audio"};
        QTest::newRow("wav m4a ffmpeg") << "wav" << "m4a" << "ffmpeg" << "ffmpeg"
                                        << L{"ffmpeg: WAV to M4A media conversion"};
        QTest::newRow("mov mp4 avconvert") << "mov" << "mp4" << "" << "avconvert"
                                           << L{"avconvert: MOV to MP4 with AVFoundation"};
        QTest::newRow("mkv mp4 ffmpeg missing") << "mkv" << "mp4" << "" << "ffmpeg"
                                                << L{"ffmpeg: MKV to MP4 media conversion"};
        // SD2 goes through WAV: afconvert reads SD2 and ffmpeg writes MP3. SD2 output stays with
        // afconvert even when ffmpeg is present.
        QTest::newRow("sd2 mp3 chain") << "sd2" << "mp3" << "ffmpeg" << "chain(sd2,wav,mp3)"
                                       << L{"afconvert: SD2 to WAV with Core Audio",
                                            "ffmpeg: WAV to MP3 media conversion"};
        QTest::newRow("flac sd2 afconvert") << "flac" << "sd2" << "ffmpeg" << "afconvert"
                                            << L{"afconvert: FLAC to SD2 with Core Audio"};
        QTest::newRow("mkv sd2 chain") << "mkv" << "sd2" << "" << "chain(mkv,wav,sd2)"
                                       << L{"ffmpeg: MKV to WAV media conversion",
                                            "afconvert: WAV to SD2 with Core Audio"};
        // An unknown extension on either side of a media hop falls to ffmpeg.
        QTest::newRow("unknown mp3 ffmpeg") << "xyz" << "mp3" << "" << "ffmpeg"
                                            << L{"ffmpeg: XYZ to MP3 media conversion"};
        QTest::newRow("mp4 unknown ffmpeg") << "mp4" << "xyz" << "ffmpeg" << "ffmpeg"
                                            << L{"ffmpeg: MP4 to XYZ media conversion"};

        // Documents to PDF.
        QTest::newRow("docx pdf no soffice") << "docx" << "pdf" << "" << "renderPDF" << L{};
        QTest::newRow("docx pdf soffice") << "docx" << "pdf" << "soffice" << "libreOffice"
                                          << L{"soffice: DOCX to PDF with the original layout"};
        QTest::newRow("xlsx pdf no soffice") << "xlsx" << "pdf" << "" << "libreOffice"
                                             << L{"soffice: XLSX to PDF with the original layout"};
        QTest::newRow("html pdf") << "html" << "pdf" << kAll << "renderPDF" << L{};
        // Markdown reaches PDF through HTML, and only the pandoc hop needs a tool.
        QTest::newRow("md pdf") << "md" << "pdf" << "" << "chain(md,html,pdf)"
                                << L{"pandoc: MD to HTML document conversion"};
        QTest::newRow("unknown pdf absent") << "xyz" << "pdf" << kAll << "absent" << L{};

        // Office, pandoc and textutil pairs.
        QTest::newRow("docx odt no soffice") << "docx" << "odt" << "" << "textutil"
                                             << L{"textutil: DOCX to ODT with the macOS text system"};
        QTest::newRow("odt rtf soffice") << "odt" << "rtf" << "soffice" << "libreOffice"
                                         << L{"soffice: ODT to RTF office conversion"};
        QTest::newRow("docm docx pandoc no reader") << "docm" << "docx" << "pandoc" << "libreOffice"
                                                    << L{"soffice: DOCM to DOCX office conversion"};
        QTest::newRow("csv xlsx pandoc missing") << "csv" << "xlsx" << "" << "libreOffice"
                                                 << L{"soffice: CSV to XLSX office conversion"};
        // textutil is chosen before pandoc for HTML to ODT, but OTT output goes to soffice even
        // with pandoc present.
        QTest::newRow("html odt textutil before pandoc") << "html" << "odt" << "pandoc" << "textutil"
                                          << L{"textutil: HTML to ODT with the macOS text system"};
        QTest::newRow("csv html pandoc") << "csv" << "html" << "pandoc" << "pandoc"
                                         << L{"pandoc: CSV to HTML document conversion"};
        // Without pandoc, CSV to HTML falls to soffice, while TXT to HTML falls to textutil.
        QTest::newRow("csv html pandoc missing") << "csv" << "html" << "" << "libreOffice"
                                                 << L{"soffice: CSV to HTML office conversion"};
        QTest::newRow("html ott pandoc") << "html" << "ott" << "pandoc" << "libreOffice"
                                         << L{"soffice: HTML to OTT office conversion"};
        QTest::newRow("txt html is not office") << "txt" << "html" << "" << "textutil"
                                                << L{"textutil: TXT to HTML with the macOS text system"};
        QTest::newRow("txt html pandoc") << "txt" << "html" << "pandoc" << "pandoc"
                                         << L{"pandoc: TXT to HTML document conversion"};
        QTest::newRow("md epub pandoc missing") << "md" << "epub" << "" << "pandoc"
                                                << L{"pandoc: MD to EPUB document conversion"};
        // RTFD is read only by textutil, even with every tool present.
        QTest::newRow("rtfd txt textutil only") << "rtfd" << "txt" << kAll << "textutil"
                                                << L{"textutil: RTFD to TXT with the macOS text system"};
        QTest::newRow("docx xlsx absent") << "docx" << "xlsx" << kAll << "absent" << L{};
        QTest::newRow("unknown docx absent") << "xyz" << "docx" << kAll << "absent" << L{};
    }
    void planHop()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, tools);
        QFETCH(QString, runner);
        QFETCH(QStringList, requirements);
        // The plan is built from the row's two extensions and its working tool set.
        const auto plan = ConversionEngine::plan(from, to, toolSet(tools));
        QCOMPARE(runnerText(plan), runner);
        QCOMPARE(requirementTexts(plan), requirements);
    }

    void everyKnownFailingPairIsRefused()
    {
        const auto &pairs = FormatSets::knownFailingPairs();
        // The exact count of 16 must be updated whenever the list of failing pairs changes.
        QCOMPARE(pairs.size(), 16);
        for (auto it = pairs.begin(); it != pairs.end(); ++it) {
            // Keys have the form "from>to".
            const QStringList hop = it.key().split('>');
            QCOMPARE(hop.size(), 2);
            // Each pair is refused with every tool present and with none, and also in uppercase.
            QVERIFY2(!ConversionEngine::plan(hop[0], hop[1], toolSet(kAll)), qPrintable(it.key()));
            QVERIFY2(!ConversionEngine::plan(hop[0].toUpper(), hop[1].toUpper(), {}), qPrintable(it.key()));
        }
    }

    // Over every pair of known extensions: a chain's hops all plan, its
    // requirements are the hops' requirements with the first per tool kept,
    // and no plan names a tool twice.
    void chainsAreConsistent_data()
    {
        QTest::addColumn<QString>("tools");
        QTest::newRow("nothing") << "";
        QTest::newRow("everything") << kAll;
        QTest::newRow("engines only") << "ffmpeg magick";
    }
    void chainsAreConsistent()
    {
        QFETCH(QString, tools);
        const QSet<QString> installed = toolSet(tools);
        QSet<QString> extensions;
        // Every extension any format set knows is gathered, and PDF is added, so each ordered pair
        // of them is planned, including a format to itself.
        for (const auto *set : {&FormatSets::audio(), &FormatSets::video(), &FormatSets::image(),
                                &FormatSets::email(), &FormatSets::comic(), &FormatSets::officeInputs(),
                                &FormatSets::sheetOutputs(), &FormatSets::slideOutputs(),
                                &FormatSets::wordOutputs(), &FormatSets::textutilReadable()})
            extensions.unite(*set);
        for (const QString &key : FormatSets::pandocReaders().keys())
            extensions.insert(key);
        for (const QString &key : FormatSets::pandocWriters().keys())
            extensions.insert(key);
        extensions.insert(QStringLiteral("pdf"));

        int chains = 0;
        for (const QString &from : extensions) {
            for (const QString &to : extensions) {
                const auto plan = ConversionEngine::plan(from, to, installed);
                if (!plan)
                    continue;
                QSet<QString> seen;
                // Every requirement, chained or not, gives a reason, and no tool ID appears twice
                // in one plan.
                for (const StepToolRequirement &requirement : plan->requirements()) {
                    QVERIFY(!requirement.reason.isEmpty());
                    QVERIFY2(!seen.contains(requirement.toolID), qPrintable(from + '>' + to));
                    seen.insert(requirement.toolID);
                }
                if (plan->runner().kind != StepRunner::Kind::chain)
                    continue;
                ++chains;
                const QStringList route = plan->runner().extensions;
                // A chain has at least one intermediate format and runs from the asked source to
                // the asked target.
                QVERIFY(route.size() >= 3);
                QCOMPARE(route.first(), from);
                QCOMPARE(route.last(), to);
                QList<StepToolRequirement> collected;
                for (qsizetype i = 0; i + 1 < route.size(); ++i) {
                    // Each hop is planned again with the same tools, and every hop must have a
                    // plan.
                    const auto hop = ConversionEngine::plan(route[i], route[i + 1], installed);
                    QVERIFY2(hop, qPrintable(from + '>' + to + " at " + route[i] + '>' + route[i + 1]));
                    collected += hop->requirements();
                }
                // The chain's own requirements must equal what a StepPlan built from the hops'
                // concatenated requirements reports.
                QCOMPARE(plan->requirements(), StepPlan(plan->runner(), collected).requirements());
            }
        }
        // At least one chain must appear for every tool set, so the chain checks cannot pass
        // without running.
        QVERIFY(chains > 0);
    }
};

// QTEST_GUILESS_MAIN runs without a GUI application, since planning touches no images or windows.
QTEST_GUILESS_MAIN(TestPlanner)
#include "tst_planner.moc"
