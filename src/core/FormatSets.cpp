/*
 * Holds the fixed extension tables as function-local statics, each built on its first call and
 * returned by reference from then on. Most are literal lists. A few are derived from others on
 * first use: the magick tables from cameraRaw and magickRefusedHere, officeInputs from the word,
 * sheet and slide lists, and pandocReadable and pandocWritable from the keys of the pandoc maps.
 * Callers therefore need no order of calls. An extension may sit in several sets: "gif" is in both
 * video and image, and "rm" in both audio and video.
 */
#include "core/FormatSets.h"

namespace FormatSets {

namespace {

// Turns a brace list of C strings into an ExtensionSet; every literal table below is built through
// it.
ExtensionSet setOf(std::initializer_list<const char *> items)
{
    return ExtensionSet(items);
}

} // namespace

const ExtensionSet &audio()
{
    static const ExtensionSet s = setOf({"aac", "aiff", "au", "caf", "flac", "m4a", "mka", "mp3", "ogg", "opus", "paf", "ra", "rm", "sd2", "tta", "wav", "wma", "wv"});
    return s;
}

const ExtensionSet &video()
{
    // Holds "gif" as image does and "rm" as audio does, so a file with either extension matches
    // two categories.
    static const ExtensionSet s = setOf({"asf", "avi", "f4v", "flv", "gif", "m2ts", "m4v", "mkv", "mov", "mp4", "mpeg", "mpg", "mts", "ogv", "rm", "ts", "vob", "webm", "wmv"});
    return s;
}

const ExtensionSet &image()
{
    // Contains all ten extensions of cameraRaw, and also eps and pcx, which sipsReadable lacks.
    static const ExtensionSet s = setOf({"arw", "avif", "bmp", "cr2", "cr3", "dng", "eps", "gif", "heic", "icns", "ico", "jpeg", "jpg", "nef", "orf", "pcx", "png", "psd", "raf", "raw", "rw2", "sr2", "tga", "tif", "tiff", "webp"});
    return s;
}

const ExtensionSet &email()
{
    static const ExtensionSet s = setOf({"eml", "msg"});
    return s;
}

const ExtensionSet &comic()
{
    static const ExtensionSet s = setOf({"cbr", "cbt", "cbz"});
    return s;
}

const ExtensionSet &stillImages()
{
    // Narrower than image: no camera raw, gif, avif, ico or icns.
    static const ExtensionSet s = setOf({"bmp", "jpeg", "jpg", "png", "tif", "tiff", "webp", "heic"});
    return s;
}

const ExtensionSet &comicPageImages()
{
    // The stillImages list plus gif and avif.
    static const ExtensionSet s = setOf({"bmp", "gif", "heic", "jpeg", "jpg", "png", "tif", "tiff", "webp", "avif"});
    return s;
}

const ExtensionSet &sipsReadable()
{
    // The image list without eps and pcx, plus pdf.
    static const ExtensionSet s = setOf({"arw", "avif", "bmp", "cr2", "cr3", "dng", "gif", "heic", "icns", "ico", "jpeg", "jpg", "nef", "orf", "pdf", "png", "psd", "raf", "raw", "rw2", "sr2", "tga", "tif", "tiff", "webp"});
    return s;
}

const ExtensionSet &sipsWritable()
{
    // Has no camera raw, icns or webp, so these appear in sipsReadable but not here.
    static const ExtensionSet s = setOf({"avif", "bmp", "gif", "heic", "ico", "jpeg", "jpg", "pdf", "png", "psd", "tga", "tif", "tiff"});
    return s;
}

const ExtensionSet &cameraRaw()
{
    static const ExtensionSet s = setOf({"arw", "cr2", "cr3", "dng", "nef", "orf", "raf", "raw", "rw2", "sr2"});
    return s;
}

// Formats the distribution's ImageMagick 6 cannot convert properly, so that
// magick neither reads nor writes them and sips takes these hops. "pdf" and
// "eps": its policy.xml refuses the PDF, PS, EPS and XPS coders (and no
// Ghostscript stands behind them). "heic" and "avif": its HEIC coder reads
// and writes pictures without their alpha channel, so transparent areas turn
// black.
const ExtensionSet &magickRefusedHere()
{
#if defined(Q_OS_LINUX)
    static const ExtensionSet s = setOf({"avif", "eps", "heic", "pdf"});
#else
    // Elsewhere the set is empty, so magickUnreadable equals cameraRaw and magickUnwritable is the
    // camera raw list plus icns.
    static const ExtensionSet s;
#endif
    return s;
}

const ExtensionSet &magickUnreadable()
{
    // Both operands are function statics themselves, so each is built on demand before the union
    // is taken once.
    static const ExtensionSet s(QSet<QString>(cameraRaw()) | QSet<QString>(magickRefusedHere()));
    return s;
}

const ExtensionSet &magickUnwritable()
{
    // The literal repeats cameraRaw's ten extensions and adds icns, so an edit to cameraRaw does
    // not reach this table by itself.
    static const ExtensionSet s(QSet<QString>{"arw", "cr2", "cr3", "dng", "nef", "orf", "raf", "raw", "rw2", "sr2", "icns"}
                                | QSet<QString>(magickRefusedHere()));
    return s;
}

const ExtensionSet &webEmbeddableImages()
{
    static const ExtensionSet s = setOf({"avif", "bmp", "gif", "jpeg", "jpg", "png", "webp"});
    return s;
}

const ExtensionSet &afconvertReadable()
{
    // Also takes the video containers m4v, mov and mp4, and aif, which the audio set lacks.
    static const ExtensionSet s = setOf({"aac", "aif", "aiff", "au", "caf", "flac", "m4a", "m4v", "mov", "mp3", "mp4", "ogg", "opus", "sd2", "wav"});
    return s;
}

const ExtensionSet &avconvertReadable()
{
    static const ExtensionSet s = setOf({"m4v", "mov", "mp4"});
    return s;
}

const ExtensionSet &avconvertWritable()
{
    // avconvertReadable's three containers plus m4a.
    static const ExtensionSet s = setOf({"m4a", "m4v", "mov", "mp4"});
    return s;
}

const ExtensionSet &videoFrameReadable()
{
    static const ExtensionSet s = setOf({"m4v", "mov", "mp4"});
    return s;
}

const ExtensionSet &videoFrameWritable()
{
    static const ExtensionSet s = setOf({"bmp", "heic", "jpeg", "jpg", "png", "tif", "tiff"});
    return s;
}

const ExtensionSet &textutilReadable()
{
    static const ExtensionSet s = setOf({"doc", "docx", "htm", "html", "odt", "rtf", "rtfd", "txt", "webarchive", "wordml"});
    return s;
}

const ExtensionSet &textutilWritable()
{
    static const ExtensionSet s = setOf({"doc", "docx", "html", "odt", "rtf", "txt"});
    return s;
}

const ExtensionSet &renderPDFReadable()
{
    // A copy of textutilReadable taken at the first call; this table and textutilReadable are
    // separate objects from then on.
    static const ExtensionSet s = textutilReadable();
    return s;
}

const ExtensionSet &wordInputs()
{
    static const ExtensionSet s = setOf({"doc", "docm", "docx", "dot", "dotx", "fodt", "odt", "ott", "rtf"});
    return s;
}

const ExtensionSet &wordOutputs()
{
    static const ExtensionSet s = setOf({"doc", "docx", "fodt", "html", "odt", "ott", "rtf", "txt"});
    return s;
}

const ExtensionSet &sheetFormats()
{
    static const ExtensionSet s = setOf({"csv", "fods", "ods", "ots", "tsv", "xls", "xlsm", "xlsx"});
    return s;
}

const ExtensionSet &sheetOutputs()
{
    static const ExtensionSet s = setOf({"csv", "fods", "html", "ods", "ots", "tsv", "xls", "xlsm", "xlsx"});
    return s;
}

const ExtensionSet &slideFormats()
{
    static const ExtensionSet s = setOf({"fodp", "odp", "otp", "pps", "ppsx", "ppt", "pptm", "pptx"});
    return s;
}

const ExtensionSet &slideOutputs()
{
    static const ExtensionSet s = setOf({"fodp", "html", "odp", "otp", "pps", "ppsx", "ppt", "pptm", "pptx"});
    return s;
}

const ExtensionSet &officeInputs()
{
    // Unions the three input lists; sheetFormats and slideFormats serve as inputs here, while
    // their output lists add html.
    static const ExtensionSet s(QSet<QString>(wordInputs()) | sheetFormats() | slideFormats());
    return s;
}

const ExtensionSet &pandocEmbedTargets()
{
    static const ExtensionSet s = setOf({"htm", "html"});
    return s;
}

const QHash<QString, AfconvertFormat> &afconvertWritable()
{
    // Maps each writable extension to its fileType and dataFormat pair; aif and aiff share one
    // pair, and flac uses "flac" for both.
    static const QHash<QString, AfconvertFormat> m = {
        {QStringLiteral("aac"), {QStringLiteral("adts"), QStringLiteral("aac")}},
        {QStringLiteral("aif"), {QStringLiteral("AIFF"), QStringLiteral("BEI16")}},
        {QStringLiteral("aiff"), {QStringLiteral("AIFF"), QStringLiteral("BEI16")}},
        {QStringLiteral("au"), {QStringLiteral("NeXT"), QStringLiteral("BEI16")}},
        {QStringLiteral("caf"), {QStringLiteral("caff"), QStringLiteral("LEI16")}},
        {QStringLiteral("flac"), {QStringLiteral("flac"), QStringLiteral("flac")}},
        {QStringLiteral("m4a"), {QStringLiteral("m4af"), QStringLiteral("aac")}},
        {QStringLiteral("sd2"), {QStringLiteral("Sd2f"), QStringLiteral("BEI16")}},
        {QStringLiteral("wav"), {QStringLiteral("WAVE"), QStringLiteral("LEI16")}},
    };
    return m;
}

const QHash<QString, QString> &pandocReaders()
{
    // Each name in the loop maps to itself; the inserts after it add aliases that map to a reader,
    // for example htm and the slide formats to html, and md, plain and txt to markdown.
    static const QHash<QString, QString> m = [] {
        QHash<QString, QString> h;
        for (const char *name : {"commonmark", "commonmark_x", "csv", "docbook", "docx", "dokuwiki", "epub", "fb2", "gfm", "haddock", "html", "ipynb", "jats", "jira", "man", "markdown", "mediawiki", "muse", "native", "odt", "opml", "org", "rst", "rtf", "textile", "tsv"})
            h.insert(QString::fromLatin1(name), QString::fromLatin1(name));
        h.insert(QStringLiteral("docbook4"), QStringLiteral("docbook"));
        h.insert(QStringLiteral("docbook5"), QStringLiteral("docbook"));
        h.insert(QStringLiteral("dzslides"), QStringLiteral("html"));
        h.insert(QStringLiteral("htm"), QStringLiteral("html"));
        h.insert(QStringLiteral("revealjs"), QStringLiteral("html"));
        h.insert(QStringLiteral("s5"), QStringLiteral("html"));
        h.insert(QStringLiteral("slideous"), QStringLiteral("html"));
        h.insert(QStringLiteral("slidy"), QStringLiteral("html"));
        h.insert(QStringLiteral("epub2"), QStringLiteral("epub"));
        h.insert(QStringLiteral("epub3"), QStringLiteral("epub"));
        h.insert(QStringLiteral("jats_archiving"), QStringLiteral("jats"));
        h.insert(QStringLiteral("jats_articleauthoring"), QStringLiteral("jats"));
        h.insert(QStringLiteral("jats_publishing"), QStringLiteral("jats"));
        h.insert(QStringLiteral("md"), QStringLiteral("markdown"));
        h.insert(QStringLiteral("plain"), QStringLiteral("markdown"));
        h.insert(QStringLiteral("txt"), QStringLiteral("markdown"));
        h.insert(QStringLiteral("mmd"), QStringLiteral("markdown_mmd"));
        h.insert(QStringLiteral("phpextra"), QStringLiteral("markdown_phpextra"));
        return h;
    }();
    return m;
}

const QHash<QString, QString> &pandocWriters()
{
    static const QHash<QString, QString> m = [] {
        QHash<QString, QString> h;
        // Names such as docbook4, epub2 and revealjs are writers of their own here, while
        // pandocReaders maps them to a base reader.
        for (const char *name : {"asciidoc", "asciidoctor", "commonmark", "commonmark_x", "docbook", "docbook4", "docbook5", "docx", "dokuwiki", "dzslides", "epub", "epub2", "epub3", "fb2", "gfm", "haddock", "html", "icml", "ipynb", "jats", "jats_archiving", "jats_articleauthoring", "jats_publishing", "jira", "man", "markdown", "markua", "mediawiki", "ms", "muse", "native", "odt", "opendocument", "opml", "org", "plain", "pptx", "revealjs", "rst", "rtf", "s5", "slideous", "slidy", "tei", "texinfo", "textile", "xwiki", "zimwiki"})
            h.insert(QString::fromLatin1(name), QString::fromLatin1(name));
        h.insert(QStringLiteral("htm"), QStringLiteral("html"));
        h.insert(QStringLiteral("md"), QStringLiteral("markdown"));
        h.insert(QStringLiteral("mmd"), QStringLiteral("markdown_mmd"));
        h.insert(QStringLiteral("phpextra"), QStringLiteral("markdown_phpextra"));
        // "txt" maps to plain here but to markdown in pandocReaders, so a txt file is read and
        // written with different pandoc formats.
        h.insert(QStringLiteral("txt"), QStringLiteral("plain"));
        return h;
    }();
    return m;
}

const QHash<QString, QString> &knownFailingPairs()
{
    static const QHash<QString, QString> m = [] {
        // Every key is "raw>" followed by a target extension, e.g. "raw>png", and all sixteen keys
        // map to this same sentence.
        const QString sentence = QStringLiteral("ImageIO and the Homebrew ImageMagick cannot read old Panasonic/Leica .RAW files");
        QHash<QString, QString> h;
        for (const char *target : {"bmp", "jpeg", "jpg", "png", "tiff", "webp", "gif", "heic", "pdf", "html", "ico", "icns", "avif", "tga", "psd", "pcx"})
            h.insert(QStringLiteral("raw>") + QString::fromLatin1(target), sentence);
        return h;
    }();
    return m;
}

const ExtensionSet &pandocReadable()
{
    // Built from every key of pandocReaders, so aliases such as htm, md and txt count as readable.
    static const ExtensionSet s(QSet<QString>(pandocReaders().keyBegin(), pandocReaders().keyEnd()));
    return s;
}

const ExtensionSet &pandocWritable()
{
    static const ExtensionSet s(QSet<QString>(pandocWriters().keyBegin(), pandocWriters().keyEnd()));
    return s;
}

} // namespace FormatSets
