/*
 * Chooses the step kind and the required tools for one hop between two extensions. plan()
 * lower-cases both, drops pairs listed as known to fail, then tries each format family in a fixed
 * order: same format, email, comic, PDF source, image, media, document to PDF, office pairs,
 * pandoc and textutil. Each family planner returns either a single-step plan or a chain through
 * intermediate formats. A chain plans each of its hops by calling plan() again and merges their
 * requirements. The installed set only decides between tools that can all do a hop.
 */
#include "core/ConversionEngine.h"
#include "core/FormatSets.h"

#include <algorithm>

// Picks the converter for one hop and the tools it needs. A hop whose best tool
// is missing is still planned, naming that tool, so that the caller can tell
// the user what to install. Pure: only the arguments and the format tables count.

namespace ConversionEngine {

// Exact equality is tested first; each alias pair is matched in both orders, so ("jpeg", "jpg") is
// true, while ("jpg", "tiff") checks all six pairs and returns false.
bool sameFormat(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    // A function-local static, so the list is built once, on first use.
    static const QList<QPair<QString, QString>> aliases = {
        {QStringLiteral("jpg"), QStringLiteral("jpeg")}, {QStringLiteral("tif"), QStringLiteral("tiff")},
        {QStringLiteral("htm"), QStringLiteral("html")}, {QStringLiteral("aif"), QStringLiteral("aiff")},
        {QStringLiteral("md"), QStringLiteral("markdown")}, {QStringLiteral("mpg"), QStringLiteral("mpeg")},
    };
    for (const auto &pair : aliases)
        if ((pair.first == a && pair.second == b) || (pair.first == b && pair.second == a))
            return true;
    return false;
}

namespace {

using Kind = StepRunner::Kind;
using Tools = QSet<QString>;
using Plan = std::optional<StepPlan>;

// These ids are both the keys looked up in the installed set and the tool names written into
// requirements.
const QString kSips = QStringLiteral("sips");
const QString kMagick = QStringLiteral("magick");
const QString kFfmpeg = QStringLiteral("ffmpeg");
const QString kSoffice = QStringLiteral("soffice");
const QString kPandoc = QStringLiteral("pandoc");
const QString kTextutil = QStringLiteral("textutil");
const QString kAfconvert = QStringLiteral("afconvert");
const QString kAvconvert = QStringLiteral("avconvert");
const QString kUnar = QStringLiteral("unar");
const QString kTar = QStringLiteral("tar");
const QString kZip = QStringLiteral("zip");
const QString kIconutil = QStringLiteral("iconutil");
const QString kMsgconvert = QStringLiteral("msgconvert");

// Whether a tool counts as working. A hash look-up: walking even a small QSet
// visits every bucket of its table (128 at least), which cost ten times more.
bool has(const Tools &tools, const QString &id)
{
    return tools.contains(id);
}

// Appends the extension upper-cased. Extensions are nearly always ASCII,
// which needs no case tables; anything else takes the full Unicode mapping.
void appendUpper(QString &text, const QString &ext)
{
    // The text grows by the extension's length first and then the upper-cased characters are
    // written into that space, so "heic" becomes "HEIC" without a temporary string.
    const qsizetype start = text.size();
    text.resize(start + ext.size());
    QChar *out = text.data() + start;
    for (const QChar c : ext) {
        const char16_t u = c.unicode();
        // At the first non-ASCII character the half-written tail is cut off and the full Unicode
        // mapping is appended instead, because that mapping can change the length ("ß" becomes
        // "SS").
        if (u >= 0x80) {
            text.resize(start);
            text += ext.toUpper();
            return;
        }
        *out++ = QChar(u >= u'a' && u <= u'z' ? char16_t(u - (u'a' - u'A')) : u);
    }
}

// `head`, the extension upper-cased and `tail`, built in one allocation.
QString extReason(QLatin1StringView head, const QString &ext, QLatin1StringView tail)
{
    QString text;
    text.reserve(head.size() + ext.size() + tail.size());
    text += head;
    appendUpper(text, ext);
    text += tail;
    return text;
}

// "SRC to DST" followed by a fixed ending, built in one allocation.
QString hopReason(const QString &source, const QString &target, const char *ending)
{
    const QLatin1StringView tail(ending);
    QString text;
    // The 4 is the length of " to ".
    text.reserve(source.size() + target.size() + 4 + tail.size());
    appendUpper(text, source);
    text += QLatin1StringView(" to ");
    appendUpper(text, target);
    text += tail;
    return text;
}

// Steps with a built-in writer (ico, copy, renderPDF, videoFrame) pass no requirements.
StepPlan simplePlan(Kind kind, const QList<StepToolRequirement> &requirements = {})
{
    return StepPlan(StepRunner::simple(kind), requirements);
}

StepPlan textutilPlan(const QString &source, const QString &target)
{
    return simplePlan(Kind::textutil, {{kTextutil, hopReason(source, target, " with the macOS text system")}});
}

StepPlan pandocPlan(const QString &source, const QString &target)
{
    return simplePlan(Kind::pandoc, {{kPandoc, hopReason(source, target, " document conversion")}});
}

StepPlan libreOfficePlan(const QString &source, const QString &target)
{
    return simplePlan(Kind::libreOffice, {{kSoffice, hopReason(source, target, " office conversion")}});
}

StepPlan imageToolPlan(const QString &tool, const QString &source, const QString &target)
{
    // Any tool id other than sips yields the magick step kind.
    return simplePlan(tool == kSips ? Kind::sips : Kind::magick,
                      {{tool, hopReason(source, target, " image conversion")}});
}

StepPlan ffmpegPlan(const QString &source, const QString &target)
{
    return simplePlan(Kind::ffmpeg, {{kFfmpeg, hopReason(source, target, " media conversion")}});
}

StepPlan pdfImportPlan(const QString &target)
{
    // The reason names only the target ("PDF import for DOCX"), since the source of this plan is
    // always PDF.
    return simplePlan(Kind::libreOffice, {{kSoffice, extReason(QLatin1StringView("PDF import for "), target, {})}});
}

bool textutilPair(const QString &source, const QString &target)
{
    return FormatSets::textutilReadable().contains(source) && FormatSets::textutilWritable().contains(target);
}

bool pandocPair(const QString &source, const QString &target)
{
    return FormatSets::pandocReadable().contains(source) && FormatSets::pandocWritable().contains(target);
}

bool afconvertPair(const QString &source, const QString &target)
{
    return FormatSets::afconvertReadable().contains(source) && FormatSets::afconvertWritable().contains(target);
}

bool isMedia(const QString &ext)
{
    return FormatSets::audio().contains(ext) || FormatSets::video().contains(ext);
}

// Plans each neighbouring pair of the route through the full plan(), so a hop can itself become a
// chain; if any hop has no plan, the whole chain has none. Requirements are joined in route order,
// so a tool can appear more than once.
Plan planChain(const QStringList &route, const Tools &tools)
{
    QList<StepToolRequirement> requirements;
    // A route with fewer than two formats has no hops and gives a chain with no requirements.
    for (qsizetype i = 0; i + 1 < route.size(); ++i) {
        const Plan hop = plan(route[i], route[i + 1], tools);
        if (!hop)
            return std::nullopt;
        requirements += hop->requirements();
    }
    return StepPlan(StepRunner::chain(route), requirements);
}

Plan planImage(const QString &source, const QString &target, const Tools &tools)
{
    // sips works from allow-lists of what it reads and writes, while magick is assumed able unless
    // a deny-list names the format.
    const bool sipsCan = FormatSets::sipsReadable().contains(source) && FormatSets::sipsWritable().contains(target);
    const bool magickReads = !FormatSets::magickUnreadable().contains(source);
    const bool magickCan = magickReads && !FormatSets::magickUnwritable().contains(target);
    const bool haveMagick = has(tools, kMagick);

    // Camera RAW that sips cannot write directly goes through PNG first.
    if (FormatSets::cameraRaw().contains(source) && !sipsCan && !FormatSets::magickUnwritable().contains(target))
        return planChain({source, QStringLiteral("png"), target}, tools);

    // The built-in ICO writer, unless an installed magick can read the source.
    if (target == QLatin1String("ico") && source != QLatin1String("ico") && !(haveMagick && magickReads)
        && FormatSets::sipsReadable().contains(source))
        return simplePlan(Kind::ico);

    // Icon sources prefer sips.
    if (source == QLatin1String("ico") || source == QLatin1String("icns")) {
        // For icon sources, sips is tried before magick whatever is installed, and nothing else is
        // tried after them.
        if (sipsCan)
            return imageToolPlan(kSips, source, target);
        if (magickCan)
            return imageToolPlan(kMagick, source, target);
        return std::nullopt;
    }

    // An installed magick wins. Next comes sips, and last a magick plan that names the missing
    // tool, so the user can be told to install it.
    if (haveMagick && magickCan)
        return imageToolPlan(kMagick, source, target);
    if (sipsCan)
        return imageToolPlan(kSips, source, target);
    if (magickCan)
        return imageToolPlan(kMagick, source, target);
    return std::nullopt;
}

Plan planMedia(const QString &source, const QString &target, const Tools &tools)
{
    const bool audioOnlyTarget = FormatSets::audio().contains(target) && !FormatSets::video().contains(target);
    const bool stillTarget = FormatSets::stillImages().contains(target);
    const bool sourceIsImage = FormatSets::image().contains(source);
    const bool haveFfmpeg = has(tools, kFfmpeg);
    const QString sd2 = QStringLiteral("sd2");
    const QString wav = QStringLiteral("wav");

    // These hops have nothing to carry: an image has no sound for an audio-only target, and an
    // audio-only source has no picture for a still image or GIF.
    if (sourceIsImage && audioOnlyTarget)
        return std::nullopt;
    const bool audioOnlySource = FormatSets::audio().contains(source) && !FormatSets::video().contains(source);
    if (audioOnlySource && (stillTarget || target == QLatin1String("gif")))
        return std::nullopt;

    // Only afconvert handles sd2 directly; otherwise the hop goes through wav, so sd2 to mp3
    // becomes sd2, wav, mp3. A wav/sd2 pair that afconvert cannot do returns none, so the chain's
    // own wav hop does not route back through wav.
    if (source == sd2 || target == sd2) {
        if (afconvertPair(source, target))
            return simplePlan(Kind::afconvert, {{kAfconvert, hopReason(source, target, " with Core Audio")}});
        if (source == sd2 && target != wav)
            return planChain({sd2, wav, target}, tools);
        if (target == sd2 && source != wav)
            return planChain({source, wav, sd2}, tools);
        return std::nullopt;
    }

    // WebP always, and HEIC only with ffmpeg present, is reached from a non-image source through
    // PNG; the png hop is then planned by the image rules.
    if ((target == QLatin1String("webp") || (target == QLatin1String("heic") && haveFfmpeg)) && !sourceIsImage)
        return planChain({source, QStringLiteral("png"), target}, tools);

    // Without ffmpeg, the built-in tools are tried in turn: afconvert for audio-only targets, then
    // avconvert, then videoFrame for stills.
    if (haveFfmpeg)
        return ffmpegPlan(source, target);
    if (audioOnlyTarget && afconvertPair(source, target))
        return simplePlan(Kind::afconvert, {{kAfconvert, hopReason(source, target, " with Core Audio")}});
    if (FormatSets::avconvertReadable().contains(source) && FormatSets::avconvertWritable().contains(target))
        return simplePlan(Kind::avconvert, {{kAvconvert, hopReason(source, target, " with AVFoundation")}});
    if (stillTarget && FormatSets::videoFrameReadable().contains(source)
        && FormatSets::videoFrameWritable().contains(target))
        return simplePlan(Kind::videoFrame);
    // The last fallback is an ffmpeg plan, so the missing tool is still named.
    return ffmpegPlan(source, target);
}

Plan planSameFormat(const QString &ext, const Tools &tools)
{
    // icns is left out here, so icns to icns falls through to a plain copy.
    if (FormatSets::image().contains(ext) && ext != QLatin1String("icns"))
        return planImage(ext, ext, tools);
    if (isMedia(ext))
        return planMedia(ext, ext, tools);
    return simplePlan(Kind::copy);
}

Plan planEmail(const QString &source, const QString &target, const Tools &tools)
{
    const QString eml = QStringLiteral("eml");
    const QString html = QStringLiteral("html");
    const QString pdf = QStringLiteral("pdf");
    const bool fromMsg = source == QLatin1String("msg");

    if (source == eml && target == html)
        return simplePlan(Kind::emlToHTML);
    if (source == eml && target == QLatin1String("txt"))
        return simplePlan(Kind::emlToText);
    // Only this direct hop needs msgconvert; the msg chains pick it up through their first hop.
    if (fromMsg && target == eml)
        return simplePlan(Kind::msgToEML, {{kMsgconvert, QStringLiteral("Outlook MSG import")}});
    if (fromMsg && (target == html || target == QLatin1String("txt")))
        return planChain({source, eml, target}, tools);

    // Other targets render the HTML as PDF first: msg to png becomes msg, eml, html, pdf, png,
    // which is four hops, each planned on its own. `<<` appends to the route in place.
    QStringList route = fromMsg ? QStringList{source, eml, html} : QStringList{eml, html};
    if (target == pdf)
        return planChain(route << pdf, tools);
    if (FormatSets::stillImages().contains(target))
        return planChain(route << pdf << target, tools);
    return std::nullopt;
}

Plan planFromPDF(const QString &target, const Tools &tools)
{
    static const ExtensionSet textTargets = {"txt", "md", "markdown"};
    static const ExtensionSet wordTargets = {"docx", "doc", "odt", "rtf", "html"};
    static const ExtensionSet slideTargets = {"pptx", "ppt", "odp"};
    const QString pdf = QStringLiteral("pdf");

    // Text targets use the built-in pdfToText step, which has no tool requirement.
    if (textTargets.contains(target))
        return simplePlan(Kind::pdfToText);
    if (wordTargets.contains(target)) {
        // Without soffice, a target that textutil writes goes through plain text; otherwise the
        // soffice PDF import is planned even when soffice is missing, so it is named as the tool
        // to install.
        if (!has(tools, kSoffice) && FormatSets::textutilWritable().contains(target))
            return planChain({pdf, QStringLiteral("txt"), target}, tools);
        return pdfImportPlan(target);
    }
    if (slideTargets.contains(target))
        return pdfImportPlan(target);
    if (FormatSets::image().contains(target))
        return planImage(pdf, target, tools);
    // Any remaining pandoc target goes through Markdown: the pdf-to-md hop matches the text
    // targets above, and pandoc writes the rest.
    if (FormatSets::pandocWritable().contains(target))
        return planChain({pdf, QStringLiteral("md"), target}, tools);
    return std::nullopt;
}

Plan planDocumentToPDF(const QString &source, const Tools &tools)
{
    // Office inputs prefer soffice for layout; without it, the built-in renderer is used if it
    // reads the format, and otherwise soffice is still planned so it can be named.
    if (FormatSets::officeInputs().contains(source)) {
        if (!has(tools, kSoffice) && FormatSets::renderPDFReadable().contains(source))
            return simplePlan(Kind::renderPDF);
        return simplePlan(Kind::libreOffice,
                          {{kSoffice, extReason({}, source, QLatin1StringView(" to PDF with the original layout"))}});
    }
    if (FormatSets::renderPDFReadable().contains(source))
        return simplePlan(Kind::renderPDF);
    // Other pandoc inputs become HTML first, and then PDF through the renderPDF or libreOffice
    // branch of plan().
    if (FormatSets::pandocReadable().contains(source))
        return planChain({source, QStringLiteral("html"), QStringLiteral("pdf")}, tools);
    return std::nullopt;
}

Plan planComic(const QString &source, const QString &target, const Tools &tools)
{
    const auto archiveCreation = [&](const QString &packer) {
        return StepToolRequirement{packer, extReason({}, target, QLatin1StringView(" archive creation"))};
    };

    if (FormatSets::comic().contains(source)) {
        // cbr always needs unar; other comic archives use unar when it is installed and tar
        // otherwise.
        const QString extractor = (source == QLatin1String("cbr") || has(tools, kUnar)) ? kUnar : kTar;
        const StepToolRequirement extraction{extractor, extReason({}, source, QLatin1StringView(" extraction"))};

        if (target == QLatin1String("pdf"))
            return StepPlan(StepRunner::comicToPDF(extractor), {extraction});
        if (target == QLatin1String("cbz") || target == QLatin1String("cbt")) {
            // cbz is packed with zip and cbt with tar, and both the extractor and the packer are
            // required.
            const QString packer = target == QLatin1String("cbz") ? kZip : kTar;
            return StepPlan(StepRunner::comicRepack(extractor, packer), {extraction, archiveCreation(packer)});
        }
        if (FormatSets::image().contains(target)) {
            const bool magickWrites = !FormatSets::magickUnwritable().contains(target);
            QString cover;
            // The cover tool is an installed magick that writes the target, else sips if it writes
            // it, else none if magick cannot write it, else an uninstalled magick, which is named
            // as missing.
            if (has(tools, kMagick) && magickWrites)
                cover = kMagick;
            else if (FormatSets::sipsWritable().contains(target))
                cover = kSips;
            else if (!magickWrites)
                return std::nullopt;
            else
                cover = kMagick;
            // The page-to-target hop is planned again when the step runs, so
            // the cover tool is only a requirement here.
            return StepPlan(StepRunner::comicCover(extractor),
                            {extraction, {cover, extReason(QLatin1StringView("cover page to "), target, {})}});
        }
        return std::nullopt;
    }

    // Past this point only the target is a comic, and only PDF can become one.
    if (source != QLatin1String("pdf"))
        return std::nullopt;
    QString packer;
    if (target == QLatin1String("cbz"))
        packer = kZip;
    else if (target == QLatin1String("cbt"))
        packer = kTar;
    else
        return std::nullopt;
    return StepPlan(StepRunner::pdfToComic(packer), {archiveCreation(packer)});
}

Plan planImageToHTML(const QString &source)
{
    // Web-embeddable images are placed as they are, so no tool is needed.
    if (FormatSets::webEmbeddableImages().contains(source))
        return StepPlan(StepRunner::imageToHTML(std::nullopt), {});
    const QString reason = extReason({}, source, QLatin1StringView(" to PNG for the web page"));
    if (FormatSets::sipsReadable().contains(source))
        return StepPlan(StepRunner::imageToHTML(kSips), {{kSips, reason}});
    // After sips, magick is the only converter left, so a format on its deny-list has no plan.
    if (FormatSets::magickUnreadable().contains(source))
        return std::nullopt;
    return StepPlan(StepRunner::imageToHTML(kMagick), {{kMagick, reason}});
}

Plan planICNS(const QString &source)
{
    // iconutil is required on every path that has a plan; a second tool is added only when sips
    // cannot read the source.
    const StepToolRequirement package{kIconutil, QStringLiteral("ICNS package")};
    if (FormatSets::sipsReadable().contains(source))
        return StepPlan(StepRunner::icns(std::nullopt), {package});
    if (FormatSets::magickUnreadable().contains(source))
        return std::nullopt;
    return StepPlan(StepRunner::icns(kMagick),
                    {{kMagick, extReason({}, source, QLatin1StringView(" to PNG for the icon"))}, package});
}

bool isLibreOfficePair(const QString &source, const QString &target)
{
    if (FormatSets::wordInputs().contains(source) && FormatSets::wordOutputs().contains(target))
        return true;
    // HTML and plain text reach the word outputs through soffice, except for html and txt, which
    // have their own rules.
    if ((source == QLatin1String("html") || source == QLatin1String("txt"))
        && FormatSets::wordOutputs().contains(target) && target != QLatin1String("html")
        && target != QLatin1String("txt"))
        return true;
    if (FormatSets::sheetFormats().contains(source) && FormatSets::sheetOutputs().contains(target))
        return true;
    return FormatSets::slideFormats().contains(source) && FormatSets::slideOutputs().contains(target);
}

// The extension lower-cased; callers mostly pass lower-case ASCII already,
// which is shared as it is.
QString lowered(const QString &ext)
{
    // Returns the same string, shared without a copy, unless a character is non-ASCII or an
    // upper-case ASCII letter.
    for (const QChar c : ext)
        if (c.unicode() >= 0x80 || (c.unicode() >= u'A' && c.unicode() <= u'Z'))
            return ext.toLower();
    return ext;
}

// The pair table's sources, so that the "source>target" key is only built
// for a source that has entries at all.
bool isKnownFailingPair(const QString &source, const QString &target)
{
    // The distinct sources of the "source>target" keys, collected once on first use.
    static const QList<QString> sources = [] {
        QList<QString> list;
        for (const QString &key : FormatSets::knownFailingPairs().keys()) {
            const QString pairSource = key.section(QLatin1Char('>'), 0, 0);
            if (!list.contains(pairSource))
                list.append(pairSource);
        }
        return list;
    }();
    // The cheap source check comes first, so the key string is only concatenated for sources that
    // appear in the table.
    return sources.contains(source) && FormatSets::knownFailingPairs().contains(source + QLatin1Char('>') + target);
}

} // namespace

std::optional<StepPlan> plan(const QString &from, const QString &to, const QSet<QString> &installedTools)
{
    const QString source = lowered(from);
    const QString target = lowered(to);
    const Tools &tools = installedTools;

    // Checked before every other rule, so no branch below can plan a listed pair.
    if (isKnownFailingPair(source, target))
        return std::nullopt;
    // Equality comes after lower-casing, so "JPG" to "jpg" is a same-format hop; alias pairs such
    // as jpg and jpeg are not equal here and go on to the image rules.
    if (source == target)
        return planSameFormat(source, tools);
    if (FormatSets::email().contains(source))
        return planEmail(source, target, tools);
    // An email format can only be produced from another email format.
    if (FormatSets::email().contains(target))
        return std::nullopt;
    if (FormatSets::comic().contains(source) || FormatSets::comic().contains(target))
        return planComic(source, target, tools);
    if (source == QLatin1String("pdf"))
        return planFromPDF(target, tools);

    // Image targets other than html, icns, images and pdf fall through to the media and document
    // rules.
    if (FormatSets::image().contains(source)) {
        if (target == QLatin1String("html"))
            return planImageToHTML(source);
        if (target == QLatin1String("icns"))
            return planICNS(source);
        if (FormatSets::image().contains(target) || target == QLatin1String("pdf"))
            return planImage(source, target, tools);
    }

    // icns is written only from images, which the block above has already handled.
    if (target == QLatin1String("icns"))
        return std::nullopt;
    if (isMedia(source) || isMedia(target))
        return planMedia(source, target, tools);
    if (target == QLatin1String("pdf"))
        return planDocumentToPDF(source, tools);

    // An installed soffice comes first, then textutil, then an installed pandoc; failing all of
    // those, soffice is planned anyway so the missing tool is named.
    if (isLibreOfficePair(source, target)) {
        if (has(tools, kSoffice))
            return libreOfficePlan(source, target);
        if (textutilPair(source, target))
            return textutilPlan(source, target);
        if (has(tools, kPandoc) && pandocPair(source, target))
            return pandocPlan(source, target);
        return libreOfficePlan(source, target);
    }

    // The same pattern with pandoc as the preferred tool and textutil as the built-in fallback.
    if (pandocPair(source, target)) {
        if (has(tools, kPandoc))
            return pandocPlan(source, target);
        if (textutilPair(source, target))
            return textutilPlan(source, target);
        return pandocPlan(source, target);
    }

    if (textutilPair(source, target))
        return textutilPlan(source, target);
    return std::nullopt;
}

} // namespace ConversionEngine
