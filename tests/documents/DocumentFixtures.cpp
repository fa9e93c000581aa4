/*
 * Builds one sample document in several encodings from one list of phrases. The HTML form inlines
 * its picture as a base64 data URL. The plain text puts one phrase on each line. The RTF names its
 * picture as the attachment dot.png. The binary web archive holds the same HTML, pointing at the
 * picture as a subresource. Only the HTML and the web archive carry the PNG bytes from samplePng.
 * containsInOrder checks a reader's output against samplePhrases, so that list must follow the
 * order the HTML and RTF show.
 */
#include "DocumentFixtures.h"

#include <QBuffer>
#include <QImage>

#include <plist/plist.h>

namespace DocumentFixtures {

QStringList samplePhrases()
{
    // The order matters: containsInOrder looks for each phrase after the end of the previous
    // match, so this list must follow the reading order of htmlWithImage and sampleRtfForRtfd.
    return {"Quarterly Report", "boldface words", "slanted words", "crimson", "Findings Section",
            "First bullet item", "Second bullet item", "Alpha cell", "Beta cell", "Gamma cell",
            "Delta cell", "the documentation link", "Closing paragraph"};
}

QByteArray samplePng()
{
    // An 8×8 image filled with one colour and encoded in memory: the QBuffer writes into png, so
    // no file is touched.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(0, 128, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// src is spliced in unescaped as the img element's src attribute, so it must hold no double quote.
// sampleHtml passes a data URL; sampleWebarchive passes a relative or caller-given address.
static QByteArray htmlWithImage(const QByteArray &src)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sample</title></head><body>\n"
           "<h1>Quarterly Report</h1>\n"
           "<p>Opening paragraph with <b>boldface words</b> and <i>slanted words</i> and one "
           "<span style=\"color:#ff0000\">crimson</span> word.</p>\n"
           "<h2>Findings Section</h2>\n"
           "<ul><li>First bullet item</li><li>Second bullet item</li></ul>\n"
           "<table border=\"1\"><tr><td>Alpha cell</td><td>Beta cell</td></tr>"
           "<tr><td>Gamma cell</td><td>Delta cell</td></tr></table>\n"
           "<p>Visit <a href=\"https://velmora.example/docs\">the documentation link</a> today.</p>\n"
           "<p><img src=\"" + src + "\" width=\"16\" height=\"16\"> Closing paragraph.</p>\n"
           "</body></html>\n";
}

QByteArray sampleHtml()
{
    // Inlining the whole PNG makes the HTML self-contained, so it needs no second file.
    return htmlWithImage("data:image/png;base64," + samplePng().toBase64());
}

QByteArray sampleText()
{
    // Every phrase, the last included, ends with a newline; for example, two phrases give
    // "Quarterly Report\nboldface words\n".
    QByteArray text;
    for (const QString &p : samplePhrases())
        text += p.toUtf8() + '\n';
    return text;
}

QByteArray sampleRtfForRtfd()
{
    // The two bullet items are plain lines that start with an escaped byte, not RTF list markup,
    // and the table rows use \trowd, \cell and \row. The \NeXTGraphic group names dot.png, so a
    // test that wraps this in an .rtfd folder must add the picture under that name.
    return "{\\rtf1\\ansi\\ansicpg1252\n"
           "{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
           "{\\colortbl;\\red255\\green255\\blue255;\\red255\\green0\\blue0;}\n"
           "\\pard\\tx560\\pardirnatural\\partightenfactor0\n"
           "\\f0\\b\\fs36 \\cf0 Quarterly Report\\b0\\fs24 \\\n"
           "Opening paragraph with {\\b boldface words} and {\\i slanted words} and one {\\cf2 crimson} word.\\\n"
           "{\\b Findings Section}\\\n"
           "\\'95 First bullet item\\\n\\'95 Second bullet item\\\n"
           "\\trowd\\cellx3000\\cellx6000\n"
           "\\pard\\intbl Alpha cell\\cell Beta cell\\cell\\row\n"
           "\\trowd\\cellx3000\\cellx6000\n"
           "\\pard\\intbl Gamma cell\\cell Delta cell\\cell\\row\n"
           "\\pard Visit {\\field{\\*\\fldinst{HYPERLINK \"https://velmora.example/docs\"}}{\\fldrslt the documentation link}} today.\\\n"
           "{{\\NeXTGraphic dot.png \\width320 \\height320 \n"
           "}\\'ac} Closing paragraph.}\n";
}

QByteArray sampleWebarchive(const QString &imageUrl)
{
    // With no imageUrl the page refers to images/dot.png. Resolved against the main resource's
    // WebResourceURL, that gives the subresource's WebResourceURL, so a reader must match the two
    // to find the picture.
    const QByteArray page = htmlWithImage(imageUrl.isEmpty() ? QByteArray("images/dot.png") : imageUrl.toUtf8());
    const QByteArray png = samplePng();
    plist_t root = plist_new_dict();
    plist_t main = plist_new_dict();
    plist_dict_set_item(main, "WebResourceData", plist_new_data(page.constData(), uint64_t(page.size())));
    plist_dict_set_item(main, "WebResourceMIMEType", plist_new_string("text/html"));
    plist_dict_set_item(main, "WebResourceTextEncodingName", plist_new_string("UTF-8"));
    plist_dict_set_item(main, "WebResourceURL", plist_new_string("https://velmora.example/page.html"));
    // Once set into root, main is owned by root, and so are subs and image below; the single
    // plist_free(root) releases them all.
    plist_dict_set_item(root, "WebMainResource", main);
    plist_t subs = plist_new_array();
    plist_t image = plist_new_dict();
    plist_dict_set_item(image, "WebResourceData", plist_new_data(png.constData(), uint64_t(png.size())));
    plist_dict_set_item(image, "WebResourceMIMEType", plist_new_string("image/png"));
    plist_dict_set_item(image, "WebResourceURL", plist_new_string("https://velmora.example/images/dot.png"));
    plist_array_append_item(subs, image);
    plist_dict_set_item(root, "WebSubresources", subs);
    char *bin = nullptr;
    uint32_t length = 0;
    // plist_to_bin allocates bin with malloc. The QByteArray copies it, so bin is released with
    // free right after.
    plist_to_bin(root, &bin, &length);
    const QByteArray out(bin, qsizetype(length));
    free(bin);
    plist_free(root);
    return out;
}

QString textutilPath()
{
    // The path is fixed at compile time and needs VELMORA_BINARY_DIR to be defined by the build.
    return QStringLiteral(VELMORA_BINARY_DIR "/libexec/velmora/textutil");
}

bool containsInOrder(const QString &text, const QStringList &phrases, QString *missing)
{
    // Newlines become spaces and runs of white space shrink to one, so a phrase still matches when
    // a reader breaks or pads it; for example, "Findings\n  Section" matches "Findings Section".
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    flat = flat.simplified();
    qsizetype from = 0;
    for (const QString &p : phrases) {
        // Searching from the end of the previous match enforces the order and keeps matches from
        // overlapping. missing must not be null, since it is written on the first failure. An
        // empty phrase list always gives true.
        const qsizetype at = flat.indexOf(p, from);
        if (at < 0) {
            *missing = p;
            return false;
        }
        from = at + p.size();
    }
    return true;
}

} // namespace DocumentFixtures
