#include "core/FormatSets.h"

namespace FormatSets {

namespace {

QSet<QString> setOf(std::initializer_list<const char *> items)
{
    QSet<QString> s;
    for (const char *item : items)
        s.insert(QString::fromLatin1(item));
    return s;
}

} // namespace

const QSet<QString> &audio()
{
    static const QSet<QString> s = setOf({"aac", "aiff", "au", "caf", "flac", "m4a", "mka", "mp3", "ogg", "opus", "paf", "ra", "rm", "sd2", "tta", "wav", "wma", "wv"});
    return s;
}

const QSet<QString> &video()
{
    static const QSet<QString> s = setOf({"asf", "avi", "f4v", "flv", "gif", "m2ts", "m4v", "mkv", "mov", "mp4", "mpeg", "mpg", "mts", "ogv", "rm", "ts", "vob", "webm", "wmv"});
    return s;
}

const QSet<QString> &image()
{
    static const QSet<QString> s = setOf({"arw", "avif", "bmp", "cr2", "cr3", "dng", "eps", "gif", "heic", "icns", "ico", "jpeg", "jpg", "nef", "orf", "pcx", "png", "psd", "raf", "raw", "rw2", "sr2", "tga", "tif", "tiff", "webp"});
    return s;
}

const QSet<QString> &email()
{
    static const QSet<QString> s = setOf({"eml", "msg"});
    return s;
}

const QSet<QString> &comic()
{
    static const QSet<QString> s = setOf({"cbr", "cbt", "cbz"});
    return s;
}

const QSet<QString> &stillImages()
{
    static const QSet<QString> s = setOf({"bmp", "jpeg", "jpg", "png", "tif", "tiff", "webp", "heic"});
    return s;
}

const QSet<QString> &comicPageImages()
{
    static const QSet<QString> s = setOf({"bmp", "gif", "heic", "jpeg", "jpg", "png", "tif", "tiff", "webp", "avif"});
    return s;
}

const QSet<QString> &sipsReadable()
{
    static const QSet<QString> s = setOf({"arw", "avif", "bmp", "cr2", "cr3", "dng", "gif", "heic", "icns", "ico", "jpeg", "jpg", "nef", "orf", "pdf", "png", "psd", "raf", "raw", "rw2", "sr2", "tga", "tif", "tiff", "webp"});
    return s;
}

const QSet<QString> &sipsWritable()
{
    static const QSet<QString> s = setOf({"avif", "bmp", "gif", "heic", "ico", "jpeg", "jpg", "pdf", "png", "psd", "tga", "tif", "tiff"});
    return s;
}

const QSet<QString> &cameraRaw()
{
    static const QSet<QString> s = setOf({"arw", "cr2", "cr3", "dng", "nef", "orf", "raf", "raw", "rw2", "sr2"});
    return s;
}

const QSet<QString> &magickUnreadable()
{
    static const QSet<QString> s = cameraRaw();
    return s;
}

const QSet<QString> &magickUnwritable()
{
    static const QSet<QString> s = setOf({"arw", "cr2", "cr3", "dng", "nef", "orf", "raf", "raw", "rw2", "sr2", "icns"});
    return s;
}

const QSet<QString> &webEmbeddableImages()
{
    static const QSet<QString> s = setOf({"avif", "bmp", "gif", "jpeg", "jpg", "png", "webp"});
    return s;
}

const QSet<QString> &afconvertReadable()
{
    static const QSet<QString> s = setOf({"aac", "aif", "aiff", "au", "caf", "flac", "m4a", "m4v", "mov", "mp3", "mp4", "ogg", "opus", "sd2", "wav"});
    return s;
}

const QSet<QString> &avconvertReadable()
{
    static const QSet<QString> s = setOf({"m4v", "mov", "mp4"});
    return s;
}

const QSet<QString> &avconvertWritable()
{
    static const QSet<QString> s = setOf({"m4a", "m4v", "mov", "mp4"});
    return s;
}

const QSet<QString> &videoFrameReadable()
{
    static const QSet<QString> s = setOf({"m4v", "mov", "mp4"});
    return s;
}

const QSet<QString> &videoFrameWritable()
{
    static const QSet<QString> s = setOf({"bmp", "heic", "jpeg", "jpg", "png", "tif", "tiff"});
    return s;
}

const QSet<QString> &textutilReadable()
{
    static const QSet<QString> s = setOf({"doc", "docx", "htm", "html", "odt", "rtf", "rtfd", "txt", "webarchive", "wordml"});
    return s;
}

const QSet<QString> &textutilWritable()
{
    static const QSet<QString> s = setOf({"doc", "docx", "html", "odt", "rtf", "txt"});
    return s;
}

const QSet<QString> &renderPDFReadable()
{
    static const QSet<QString> s = textutilReadable();
    return s;
}

const QSet<QString> &wordInputs()
{
    static const QSet<QString> s = setOf({"doc", "docm", "docx", "dot", "dotx", "fodt", "odt", "ott", "rtf"});
    return s;
}

const QSet<QString> &wordOutputs()
{
    static const QSet<QString> s = setOf({"doc", "docx", "fodt", "html", "odt", "ott", "rtf", "txt"});
    return s;
}

const QSet<QString> &sheetFormats()
{
    static const QSet<QString> s = setOf({"csv", "fods", "ods", "ots", "tsv", "xls", "xlsm", "xlsx"});
    return s;
}

const QSet<QString> &sheetOutputs()
{
    static const QSet<QString> s = setOf({"csv", "fods", "html", "ods", "ots", "tsv", "xls", "xlsm", "xlsx"});
    return s;
}

const QSet<QString> &slideFormats()
{
    static const QSet<QString> s = setOf({"fodp", "odp", "otp", "pps", "ppsx", "ppt", "pptm", "pptx"});
    return s;
}

const QSet<QString> &slideOutputs()
{
    static const QSet<QString> s = setOf({"fodp", "html", "odp", "otp", "pps", "ppsx", "ppt", "pptm", "pptx"});
    return s;
}

const QSet<QString> &officeInputs()
{
    static const QSet<QString> s = wordInputs() | sheetFormats() | slideFormats();
    return s;
}

const QSet<QString> &pandocEmbedTargets()
{
    static const QSet<QString> s = setOf({"htm", "html"});
    return s;
}

const QHash<QString, AfconvertFormat> &afconvertWritable()
{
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
        for (const char *name : {"asciidoc", "asciidoctor", "commonmark", "commonmark_x", "docbook", "docbook4", "docbook5", "docx", "dokuwiki", "dzslides", "epub", "epub2", "epub3", "fb2", "gfm", "haddock", "html", "icml", "ipynb", "jats", "jats_archiving", "jats_articleauthoring", "jats_publishing", "jira", "man", "markdown", "markua", "mediawiki", "ms", "muse", "native", "odt", "opendocument", "opml", "org", "plain", "pptx", "revealjs", "rst", "rtf", "s5", "slideous", "slidy", "tei", "texinfo", "textile", "xwiki", "zimwiki"})
            h.insert(QString::fromLatin1(name), QString::fromLatin1(name));
        h.insert(QStringLiteral("htm"), QStringLiteral("html"));
        h.insert(QStringLiteral("md"), QStringLiteral("markdown"));
        h.insert(QStringLiteral("mmd"), QStringLiteral("markdown_mmd"));
        h.insert(QStringLiteral("phpextra"), QStringLiteral("markdown_phpextra"));
        h.insert(QStringLiteral("txt"), QStringLiteral("plain"));
        return h;
    }();
    return m;
}

const QHash<QString, QString> &knownFailingPairs()
{
    static const QHash<QString, QString> m = [] {
        const QString sentence = QStringLiteral("ImageIO and the Homebrew ImageMagick cannot read old Panasonic/Leica .RAW files");
        QHash<QString, QString> h;
        for (const char *target : {"bmp", "jpeg", "jpg", "png", "tiff", "webp", "gif", "heic", "pdf", "html", "ico", "icns", "avif", "tga", "psd", "pcx"})
            h.insert(QStringLiteral("raw>") + QString::fromLatin1(target), sentence);
        return h;
    }();
    return m;
}

} // namespace FormatSets
