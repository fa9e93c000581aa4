/*
 * Builds one small sample file per source extension in a fixture folder, on request, and remembers
 * each result. fixture() is the entry point: it calls make() at most once per extension and caches
 * the path, or an empty string together with a reason that reason() returns. make() picks a recipe
 * by extension. Audio and video come from ffmpeg lavfi sources, pictures from Qt painting and
 * ImageCodecs, simple formats from inline text, pandoc formats from the Markdown fixture,
 * LibreOffice formats from a docx, csv or fodp fixture, and comic archives from zip or bsdtar.
 * Many recipes first call fixture() for another extension, so fixtures are built on each other
 * through the cache, each saved as sample.<extension> in the folder.
 */
#include "SweepFixtures.h"

#include "EndToEnd.h"
#include "../native/NativeFixtures.h"
#include "../runners/OutlookMessageFixture.h"

#include "core/AppPaths.h"
#include "platform/images/ImageCodecs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QUrl>

namespace {

// Markdown source for md and markdown, and the input of every pandoc-made fixture. It holds a
// heading, emphasis, a list and a pipe table.
const QByteArray kMarkdown = "# Sweep fixture\n\nA sweep paragraph with *emphasis* and **strong** text.\n\n"
                             "- first item\n- second item\n\n| a | b |\n|---|---|\n| 1 | 2 |\n";

// White picture with a dark blue top-left quarter and a dark red bottom-right quarter. Sizes are
// halved by integer division, so a 41x60 picture gets 20x30 blocks and keeps a white right column.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::darkBlue);
    painter.fillRect(width / 2, height / 2, width / 2, height / 2, Qt::darkRed);
    return image;
}

// Flat OpenDocument presentation with one slide holding a text frame.
const QByteArray kFlatPresentation = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
  <draw:page draw:name="page1">
   <draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm">
    <draw:text-box><text:p>Sweep fixture slide</text:p></draw:text-box>
   </draw:frame>
  </draw:page>
 </office:presentation></office:body>
</office:document>
)";

} // namespace

SweepFixtures::SweepFixtures(const QString &folder) : m_folder(folder)
{
    // Creates the folder at once, because every recipe writes straight into it through path().
    QDir().mkpath(folder);
}

QString SweepFixtures::path(const QString &name) const
{
    return QDir(m_folder).filePath(name);
}

QString SweepFixtures::fixture(const QString &extension)
{
    // Failures are cached too, as empty strings, so a format that cannot be made is tried only
    // once. The generic reason is added only when make() did not already record a specific one.
    if (!m_made.contains(extension)) {
        // make() may call fixture() for another extension (pcx needs png, for example), so this
        // call can recurse and fill the cache for other formats first.
        const QString made = make(extension);
        m_made.insert(extension, made);
        if (made.isEmpty() && !m_reasons.contains(extension))
            m_reasons.insert(extension, QStringLiteral("fixture could not be made"));
    }
    return m_made.value(extension);
}

bool SweepFixtures::writeText(const QString &output, const QByteArray &text)
{
    QFile file(output);
    // Succeeds only if every byte was written. Truncate replaces any earlier content of the file.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

bool SweepFixtures::ffmpeg(const QStringList &arguments, const QString &output)
{
    // -y lets ffmpeg overwrite an existing file. The output path goes last, after the caller's
    // arguments. Success needs exit code 0 and a non-empty file.
    const auto result = EndToEnd::runProgram(QStringLiteral("ffmpeg"),
                                             QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")}
                                                 + arguments + QStringList{output});
    return result.exitCode == 0 && QFileInfo(output).size() > 0;
}

bool SweepFixtures::pandoc(const QString &writer, const QString &output)
{
    // Always converts the Markdown fixture, which is made first if needed. -s writes a standalone
    // document, and the metadata sets its title.
    const QString md = fixture(QStringLiteral("md"));
    const auto result = EndToEnd::runProgram(QStringLiteral("pandoc"),
                                             {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("markdown"),
                                              QStringLiteral("-t"), writer, QStringLiteral("--metadata"),
                                              QStringLiteral("title=Sweep"), md, QStringLiteral("-o"), output});
    return result.exitCode == 0 && QFileInfo(output).size() > 0;
}

// LibreOffice writes `<base>.<extension>` beside the source; it is moved to `output`.
bool SweepFixtures::office(const QString &source, const QString &filter, const QString &extension, const QString &output)
{
    // One output folder per target suffix, e.g. office-xls, so outputs of different formats never
    // share a folder.
    const QString outDir = path(QStringLiteral("office-") + QFileInfo(output).suffix());
    QDir().mkpath(outDir);
    // The LibreOffice user profile lives inside the fixture folder and is passed as a file URL.
    const QString profile = QUrl::fromLocalFile(path(QStringLiteral("office-profile"))).toString();
    const auto result = EndToEnd::runProgram(
        QStringLiteral("soffice"),
        {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"), QStringLiteral("--norestore"),
         QStringLiteral("--convert-to"), filter.isEmpty() ? extension : extension + QLatin1Char(':') + filter,
         QStringLiteral("--outdir"), outDir, source});
    // soffice names its output after the source's complete base name, e.g. sample.docx gives
    // sample.doc in office-doc. QFile::rename fails if `output` already exists.
    const QString produced = QDir(outDir).filePath(QFileInfo(source).completeBaseName() + QLatin1Char('.') + extension);
    return result.exitCode == 0 && QFile::rename(produced, output);
}

QString SweepFixtures::make(const QString &e)
{
    // Every fixture is named sample.<extension> in the fixture folder. Folders such as rtfd use
    // the same name.
    const QString out = path(QStringLiteral("sample.") + e);
    const QStringList audio = {"aac", "aif", "aiff", "au", "caf", "flac", "m4a", "mka", "mp3", "ogg", "opus", "ra", "tta",
                               "wav", "wma", "wv"};
    const QStringList video = {"asf", "avi", "f4v", "flv", "m2ts", "m4v", "mkv", "mov", "mp4", "mpeg", "mpg", "mts",
                               "ogv", "rm", "ts", "vob", "webm", "wmv"};
    const QStringList pictures = {"png", "jpg", "jpeg", "bmp", "gif", "tif", "tiff", "webp", "heic", "avif", "ico",
                                  "icns", "tga", "psd"};
    // Maps an extension to a pandoc writer name. htm uses the html writer and mmd uses
    // markdown_mmd.
    const QHash<QString, QString> pandocWriters = {
        {"docbook", "docbook"},     {"dokuwiki", "dokuwiki"}, {"epub", "epub"},   {"fb2", "fb2"},
        {"ipynb", "ipynb"},         {"jats", "jats"},         {"man", "man"},     {"mediawiki", "mediawiki"},
        {"mmd", "markdown_mmd"},    {"muse", "muse"},         {"opml", "opml"},   {"org", "org"},
        {"rst", "rst"},             {"textile", "textile"},   {"docx", "docx"},   {"odt", "odt"},
        {"rtf", "rtf"},             {"html", "html"},         {"htm", "html"}};
    // Word, sheet and slide formats LibreOffice writes from a simple source.
    struct Office { QString source; QString filter; };
    // Maps an extension to the fixture LibreOffice converts from and an optional filter name. An
    // empty filter leaves the choice to soffice.
    const QHash<QString, Office> office = {
        {"doc", {"docx", ""}},
        {"dot", {"docx", "MS Word 97 Vorlage"}},
        {"docm", {"docx", "MS Word 2007 XML VBA"}},
        {"dotx", {"docx", "MS Word 2007 XML Template"}},
        {"ott", {"docx", ""}},
        {"fodt", {"docx", ""}},
        {"wordml", {"docx", "MS Word 2003 XML"}},
        {"xls", {"csv", ""}},
        {"xlsx", {"csv", ""}},
        {"xlsm", {"csv", "Calc MS Excel 2007 VBA XML"}},
        {"ods", {"csv", ""}},
        {"ots", {"csv", ""}},
        {"fods", {"csv", ""}},
        {"odp", {"fodp", ""}},
        {"otp", {"fodp", ""}},
        {"ppt", {"fodp", ""}},
        {"pps", {"fodp", "MS PowerPoint 97 AutoPlay"}},
        {"pptx", {"fodp", ""}},
        {"ppsx", {"fodp", "Impress MS PowerPoint 2007 XML AutoPlay"}},
        {"pptm", {"fodp", "Impress MS PowerPoint 2007 XML VBA"}}};

    // A one-second 440 Hz tone, which is long enough for probeProblem's half-second minimum.
    if (audio.contains(e))
        return ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1"}, out) ? out : QString();
    if (video.contains(e)) {
        // A 128x96 test pattern at 25 fps, muxed with the same tone. -shortest ends the file when
        // the shorter input ends.
        QStringList args = {"-f", "lavfi", "-i", "testsrc=size=128x96:rate=25:duration=1", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=1", "-pix_fmt", "yuv420p", "-shortest"};
        // The container is named explicitly for these extensions. For the others, ffmpeg chooses
        // it from the output file name.
        if (e == "mts" || e == "m2ts")
            args << "-f" << "mpegts";
        else if (e == "vob")
            args << "-f" << "vob";
        return ffmpeg(args, out) ? out : QString();
    }
    if (e == "sd2") {
        // Only afconvert writes Sound Designer II; made with the stand-in.
        const QString wav = fixture(QStringLiteral("wav"));
        // Converts the WAV fixture with the afconvert found in the helper directory. Only the exit
        // code is checked, not the output size.
        const auto r = EndToEnd::runProgram(QDir(AppPaths::helperDirectory()).filePath(QStringLiteral("afconvert")),
                                            {"-f", "Sd2f", "-d", "BEI16", wav, out});
        return r.exitCode == 0 ? out : QString();
    }
    if (pictures.contains(e)) {
        const QImage image = picture(64, 48);
        // Written by ImageCodecs at quality 0.9, with `e` naming the format.
        return ImageCodecs::writeImage(image, out, e, 0.9) ? out : QString();
    }
    // Hand-written PostScript whose bounding box, 64x48, matches the picture fixture size.
    if (e == "eps")
        return writeText(out, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 64 48\n"
                              "0 0 0.5 setrgbcolor 0 24 32 24 rectfill\n0.5 0 0 setrgbcolor 32 0 32 24 rectfill\n"
                              "showpage\n%%EOF\n") ? out : QString();
    if (e == "pcx") {
        const QString png = fixture(QStringLiteral("png"));
        // The format prefix on the output name selects PCX for the ImageMagick 6 binary. The PNG
        // fixture is the input.
        const auto r = EndToEnd::runProgram(QStringLiteral("convert-im6.q16"), {png, e + QLatin1Char(':') + out});
        return r.exitCode == 0 && QFileInfo(out).size() > 0 ? out : QString();
    }
    if (QStringList{"arw", "cr2", "cr3", "nef", "orf", "raf", "raw", "rw2", "sr2"}.contains(e)) {
        // No camera's RAW can be made here: a DNG under the camera's extension
        // takes the extension's route, and LibRaw knows the file by content.
        const QString dng = fixture(QStringLiteral("dng"));
        // QFile::copy fails if `out` already exists, and an empty DNG path also fails the recipe.
        return !dng.isEmpty() && QFile::copy(dng, out) ? out : QString();
    }
    if (e == "dng") {
        QFile file(out);
        // A 32x24 DNG from NativeFixtures, which must be written in full.
        const QByteArray data = NativeFixtures::linearDng(32, 24);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() ? out : QString();
    }
    if (e == "pdf") {
        // The writer's result is not returned, so success is judged by a non-empty file.
        NativeFixtures::writeTextPdf(out, {QStringLiteral("Sweep fixture page one"), QStringLiteral("Page two")});
        return QFileInfo(out).size() > 0 ? out : QString();
    }
    if (e == "md" || e == "markdown")
        return writeText(out, kMarkdown) ? out : QString();
    if (e == "txt")
        return writeText(out, "Sweep fixture\n\nPlain text with two paragraphs.\n") ? out : QString();
    if (e == "csv")
        return writeText(out, "name,count\napples,3\npears,5\n") ? out : QString();
    if (e == "tsv")
        return writeText(out, "name\tcount\napples\t3\npears\t5\n") ? out : QString();
    if (e == "fodp")
        return writeText(out, kFlatPresentation) ? out : QString();
    // Reached only after the specific recipes above, so epub, docx, odt, rtf, html and the like
    // come from pandoc.
    if (pandocWriters.contains(e))
        return pandoc(pandocWriters.value(e), out) ? out : QString();
    if (office.contains(e)) {
        const Office &o = office.value(e);
        const QString source = fixture(o.source);
        // For wordml, soffice is asked for xml, so office() renames sample.xml from office-wordml
        // to sample.wordml.
        const QString sofficeExt = e == "wordml" ? QStringLiteral("xml") : e;
        // `this->` names the member function rather than the local hash of the same name.
        return !source.isEmpty() && this->office(source, o.filter, sofficeExt, out) ? out : QString();
    }
    if (e == "rtfd") {
        // A rich text bundle: a folder holding TXT.rtf.
        QDir().mkpath(out);
        // The bundle is a folder, so the copy fails, and the recipe with it, if the rtf fixture is
        // empty or TXT.rtf already exists.
        return QFile::copy(fixture(QStringLiteral("rtf")), QDir(out).filePath(QStringLiteral("TXT.rtf"))) ? out : QString();
    }
    if (e == "webarchive") {
        const QByteArray html = "<html><body><h1>Sweep fixture</h1><p>Archived page.</p></body></html>";
        // The page is stored base64-encoded under WebResourceData, together with its MIME type,
        // encoding and URL.
        const QByteArray plist =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><dict>"
            "<key>WebMainResource</key><dict>"
            "<key>WebResourceData</key><data>" + html.toBase64() + "</data>"
            "<key>WebResourceMIMEType</key><string>text/html</string>"
            "<key>WebResourceTextEncodingName</key><string>UTF-8</string>"
            "<key>WebResourceURL</key><string>file:///sweep.html</string>"
            "</dict></dict></plist>\n";
        return writeText(out, plist) ? out : QString();
    }
    if (e == "eml")
        return writeText(out, "From: Sender <sender@velmora.example>\r\nTo: reader@velmora.example\r\n"
                              "Subject: Sweep fixture\r\nDate: Mon, 2 Mar 2026 10:00:00 +0000\r\n"
                              "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                              "Hello from the sweep.\r\n") ? out : QString();
    if (e == "msg")
        return OutlookMessageFixture::write(out, QStringLiteral("Sweep fixture"), QStringLiteral("Hello from the sweep."))
            ? out : QString();
    if (e == "cbz" || e == "cbt") {
        // Both comic recipes share one pages folder. Pages that already exist are reused rather
        // than redrawn.
        const QString pages = path(QStringLiteral("pages"));
        QDir().mkpath(pages);
        QStringList names;
        for (int i = 1; i <= 3; ++i) {
            const QString name = QStringLiteral("page%1.png").arg(i);
            // Three pictures of 41x60, 42x60 and 43x60. One failed save gives an empty path
            // without recording a reason.
            if (!QFileInfo::exists(QDir(pages).filePath(name)) && !picture(40 + i, 60).save(QDir(pages).filePath(name)))
                return {};
            names << name;
        }
        const auto r = e == "cbz"
            ? EndToEnd::runProgram(QStringLiteral("zip"), QStringList{"-q", "-j", out} + [&] {
                  QStringList full;
                  for (const QString &n : names)
                      full << QDir(pages).filePath(n);
                  return full;
              }())
            : EndToEnd::runProgram(QStringLiteral("bsdtar"), QStringList{"-cf", out, "-C", pages} + names);
        return r.exitCode == 0 ? out : QString();
    }
    // Records the specific reason, which fixture() then leaves in place.
    m_reasons.insert(e, QStringLiteral("no cheap way to make this format here"));
    return {};
}
