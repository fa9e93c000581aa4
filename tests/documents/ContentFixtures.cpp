/*
 * Builds test documents in RTF, docx, wordml and odt form, each paired with a format tag and the
 * plain text that extraction from it is expected to give. RTF is assembled here as strings, while
 * the package formats come from the DocumentPackages helpers, fed body, note, numbering or style
 * markup. Each public function returns one group of samples around one reading problem, often the
 * same content in several formats that must yield identical text, which is why some expected
 * strings are shared constants. The small builders in the anonymous namespace splice their
 * arguments in as they are, so callers pass text that is already valid markup.
 */
#include "ContentFixtures.h"

#include "DocumentPackages.h"

namespace ContentFixtures {

namespace {

using DocumentPackages::docx;
using DocumentPackages::odt;
using DocumentPackages::wordml;

// A Word paragraph of plain runs.
QByteArray wp(const QByteArray &text)
{
    // xml:space="preserve" keeps leading and trailing spaces, which the notes rely on, as in " The
    // footnote, first paragraph." right after a note mark.
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// A bare run, for building one paragraph out of text runs mixed with note references, breaks or
// boxes.
QByteArray wr(const QByteArray &text)
{
    return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// Font 0 is always declared and made the default; fonts is appended inside the font table, and
// header replaces the charset part after \rtf1, e.g. codePages passes "\ansi\ansicpg936" to change
// the document code page.
QByteArray rtf(const QByteArray &fonts, const QByteArray &body, const QByteArray &header = "\\ansi\\ansicpg1252")
{
    return "{\\rtf1" + header + "\\deff0{\\fonttbl{\\f0\\fswiss Arial;}" + fonts + "}\n" + body + "}";
}

// A paragraph as pandoc writes RTF: a group of its own.
QByteArray pandocParagraph(const QByteArray &text)
{
    // The braces make every paragraph a separate group, so its \par ends inside the group rather
    // than at document level.
    return "{\\pard \\ql \\f0 \\sa180 \\li0 \\fi0 " + text + "\\par}";
}

// A note as pandoc writes it: its mark, then an ignorable destination.
QByteArray pandocNote(const QByteArray &paragraphs)
{
    // \* marks the note as an ignorable destination, so a reader that simply skips ignorable
    // groups would lose the note text that the expected output keeps.
    return "{\\super\\chftn}{\\*\\footnote\\chftn\\~\\plain\\pard " + paragraphs + "\n}";
}

// The sentence every notes sample says, with its marks, and the notes' text.
const QString NotesText = QStringLiteral("Body with a note1 and an endnotei.\nSecond paragraph.\n"
                                         "1 The footnote, first paragraph.\nIts second paragraph.\ni The endnote.");

// Shared by four text-box samples: the box's text becomes a line of its own between the text
// before and after it, and appears once.
const QString BoxText = QStringLiteral("Before the box\nBox text\nafter the box.");

// Labels come before the item text, each nesting level indents four more spaces, and the bullet
// list that follows starts again at the left margin.
const QString ListText = QStringLiteral("1. First step\n2. Second step\n    a) Sub step\n    b) Another sub\n"
                                        "        I. Deep\n3. Third step\n\u2022 Bullet item");

} // namespace

// Every sample is RTF whose non-Latin text is stored as bytes in a legacy encoding chosen by the
// document header, a font's charset or cpg value, or the default font; the expected text is the
// same characters in Unicode.
std::vector<Sample> codePages()
{
    return {
        {"document code page 936, escaped", "rtf",
         rtf({}, "\\pard \\'b2\\'e2\\'ca\\'d4\\par", "\\ansi\\ansicpg936"), QStringLiteral("\u6d4b\u8bd5")},
        {"document code page 936, raw bytes", "rtf",
         rtf({}, "\\pard \xb2\xe2\xca\xd4 ok\\par", "\\ansi\\ansicpg936"), QStringLiteral("\u6d4b\u8bd5 ok")},
        {"font charset 134 in a Latin document", "rtf",
         rtf("{\\f1\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}", "\\pard Caf\\'e9 {\\f1 \\'b2\\'e2\\'ca\\'d4} done\\par"),
         QStringLiteral("Caf\u00e9 \u6d4b\u8bd5 done")},
        {"font charset 222 (Thai)", "rtf", rtf("{\\f1\\fswiss\\fcharset222 Tahoma;}", "\\pard\\f1 \\'e0\\'c1\\'d7\\'cd\\'a7\\par"),
         QStringLiteral("\u0e40\u0e21\u0e37\u0e2d\u0e07")},
        {"font charset 128 (Shift-JIS)", "rtf", rtf("{\\f1\\fnil\\fcharset128 MS Mincho;}", "\\pard {\\f1 \\'93\\'fa\\'96\\'7b}\\par"),
         QStringLiteral("\u65e5\u672c")},
        {"font code page 949", "rtf", rtf("{\\f1\\fnil\\cpg949 Batang;}", "\\pard {\\f1 \\'c7\\'d1\\'b1\\'db}\\par"),
         QStringLiteral("\ud55c\uae00")},
        {"default font charset 136 (Big5)", "rtf",
         "{\\rtf1\\ansi\\ansicpg1252\\deff1{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fnil\\fcharset136 MingLiU;}}\\pard \\'a4\\'a4\\'a4\\'e5\\par}",
         QStringLiteral("\u4e2d\u6587")},
        {"font charset 204 (Cyrillic)", "rtf", rtf("{\\f1\\fswiss\\fcharset204 Arial Cyr;}", "\\pard {\\f1 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}\\par"),
         QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442")},
        {"unicode with double-byte fallbacks", "rtf",
         rtf({}, "\\pard\\uc2 \\u27979\\'b2\\'e2\\u35797\\'ca\\'d4\\par", "\\ansi\\ansicpg936"), QStringLiteral("\u6d4b\u8bd5")},
    };
}

// Marks in the expected text follow the order of reference, not note ids: footnote id 2 is cited
// first and shows as 1, the endnote as i, and notes are listed after the body, each mark followed
// by one space.
std::vector<Sample> notes()
{
    // Word's separator and continuation-separator notes, ids -1 and 0; they carry no text and must
    // not produce a note entry.
    const QByteArray separators =
        "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
        "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>";
    // Superscript run properties, used on note references and on the marks inside the notes.
    const QByteArray raised = "<w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr>";
    // Footnote 3 is never referenced and is absent from the expected text; the tab after the
    // endnote's mark still yields the single space seen after "i"; two adjacent references give
    // "12"; wordml keeps notes inline in the run, odt supplies its own citation text, and RTF
    // marks come from \chftn, with \ftnalt making the second note an endnote shown as i.
    return {
        {"docx note parts", "docx",
         docx("<w:p>" + wr("Body with a note") + "<w:r>" + raised + "<w:footnoteReference w:id=\"2\"/></w:r>" + wr(" and an endnote")
                  + "<w:r>" + raised + "<w:endnoteReference w:id=\"1\"/></w:r>" + wr(".") + "</w:p>" + wp("Second paragraph."),
              separators + "<w:footnote w:id=\"3\">" + wp("A note nobody refers to.") + "</w:footnote>"
                  "<w:footnote w:id=\"2\"><w:p><w:r>" + raised + "<w:footnoteRef/></w:r>" + wr(" The footnote, first paragraph.")
                  + "</w:p>" + wp("Its second paragraph.") + "</w:footnote>",
              "<w:endnote w:id=\"1\"><w:p><w:r>" + raised + "<w:endnoteRef/></w:r><w:r><w:tab/></w:r>" + wr("The endnote.")
                  + "</w:p></w:endnote>"),
         NotesText},
        {"docx notes side by side", "docx",
         docx("<w:p>" + wr("Two notes") + "<w:r>" + raised + "<w:footnoteReference w:id=\"1\"/></w:r><w:r>" + raised
                  + "<w:footnoteReference w:id=\"2\"/></w:r>" + wr(" at once.") + "</w:p>",
              separators + "<w:footnote w:id=\"1\">" + wp("First.") + "</w:footnote><w:footnote w:id=\"2\">" + wp("Second.")
                  + "</w:footnote>"),
         QStringLiteral("Two notes12 at once.\n1 First.\n2 Second.")},
        {"wordml notes in the text", "wordml",
         wordml("<w:p>" + wr("Body with a note") + "<w:r><w:footnote>" + wp("The footnote, first paragraph.")
                + wp("Its second paragraph.") + "</w:footnote></w:r>" + wr(" and an endnote") + "<w:r><w:endnote>"
                + wp("The endnote.") + "</w:endnote></w:r>" + wr(".") + "</w:p>" + wp("Second paragraph.")),
         NotesText},
        {"odt notes", "odt",
         odt("<text:p>Body with a note<text:note text:id=\"ftn1\" text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
             "<text:note-body><text:p>The footnote, first paragraph.</text:p><text:p>Its second paragraph.</text:p></text:note-body>"
             "</text:note> and an endnote<text:note text:id=\"edn1\" text:note-class=\"endnote\"><text:note-citation>i</text:note-citation>"
             "<text:note-body><text:p>The endnote.</text:p></text:note-body></text:note>.</text:p><text:p>Second paragraph.</text:p>"),
         NotesText},
        {"rtf notes", "rtf",
         rtf({}, "\\pard Body with a note{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} The footnote, first paragraph.\\par "
                 "Its second paragraph.} and an endnote{\\super\\chftn}{\\footnote\\ftnalt\\pard\\plain{\\super\\chftn} The endnote.}.\\par "
                 "Second paragraph.\\par"),
         NotesText},
        // As pandoc writes notes: an ignorable destination, each paragraph a
        // group of its own.
        {"rtf notes as pandoc writes them", "rtf",
         rtf({}, pandocParagraph("Body with a note" + pandocNote(pandocParagraph("The footnote, first paragraph.") + "\n"
                                                                  + pandocParagraph("Its second paragraph."))
                                 + " and a second" + pandocNote(pandocParagraph("The second note.")) + ".")
                     + "\n" + pandocParagraph("Second paragraph.") + "\n"),
         QStringLiteral("Body with a note1 and a second2.\nSecond paragraph.\n"
                        "1 The footnote, first paragraph.\nIts second paragraph.\n2 The second note.")},
    };
}

// The first docx sample holds the same box twice, as a drawing choice and as a VML fallback, and
// the expected text has it once, so only one branch may be read; the RTF sample does the same with
// \shptxt and the \shprslt drawing result.
std::vector<Sample> textBoxes()
{
    // A box at the start of a paragraph comes out as its own line ahead of the paragraph text;
    // sizes and anchors in the markup do not affect the text.
    return {
        {"docx text box with a fallback", "docx",
         docx("<w:p>" + wr("Before the box") + "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor>"
              "<wp:extent cx=\"914400\" cy=\"457200\"/><a:graphic><a:graphicData><wps:wsp><wps:txbx><w:txbxContent>" + wp("Box text")
              + "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback>"
                "<w:pict><v:shape><v:textbox><w:txbxContent>" + wp("Box text") + "</w:txbxContent></v:textbox></v:shape></w:pict>"
                "</mc:Fallback></mc:AlternateContent></w:r>" + wr(" after the box.") + "</w:p>"),
         BoxText},
        {"docx text box opening a paragraph", "docx",
         docx("<w:p><w:r><w:pict><v:shape><v:textbox><w:txbxContent>" + wp("Box text") + "</w:txbxContent></v:textbox></v:shape>"
              "</w:pict></w:r>" + wr("The paragraph.") + "</w:p>" + wp("Next one.")),
         QStringLiteral("Box text\nThe paragraph.\nNext one.")},
        {"wordml text box", "wordml",
         wordml("<w:p>" + wr("Before the box") + "<w:r><w:pict><v:shape style=\"width:100pt;height:50pt\"><v:textbox><w:txbxContent>"
                + wp("Box text") + "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>" + wr(" after the box.") + "</w:p>"),
         BoxText},
        {"odt text box", "odt",
         odt("<text:p>Before the box<draw:frame draw:name=\"F1\" text:anchor-type=\"paragraph\" svg:width=\"5cm\">"
             "<draw:text-box><text:p>Box text</text:p></draw:text-box></draw:frame> after the box.</text:p>"),
         BoxText},
        {"rtf text box with a drawing fallback", "rtf",
         rtf({}, "\\pard Before the box{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright2000\\shpbottom1000{\\sp{\\sn shapeType}{\\sv 202}}"
                 "{\\shptxt \\pard\\plain Box text\\par}}{\\shprslt{\\*\\do\\dobxcolumn\\dptxbx{\\dptxbxtext\\pard Box text\\par}}}}"
                 " after the box.\\par"),
         BoxText},
    };
}

// Expected text is the document with every change accepted: deletions and moved-from text vanish,
// insertions and moved-to text stay.
std::vector<Sample> trackedChanges()
{
    // Author and time attributes added to every change element; none of their text reaches the
    // output.
    const QByteArray by = " w:author=\"Editor\" w:date=\"2020-01-01T00:00:00Z\"";
    // ODF change metadata, whose creator and date text must likewise stay out of the extracted
    // text.
    const QByteArray changeInfo = "<office:change-info><dc:creator xmlns:dc=\"http://purl.org/dc/elements/1.1/\">Editor</dc:creator>"
                                  "<dc:date xmlns:dc=\"http://purl.org/dc/elements/1.1/\">2020-01-01T00:00:00</dc:date></office:change-info>";
    // A deletion mark in a paragraph's own run properties joins it with the next paragraph
    // ("Joined paragraphs."); a paragraph whose mark and content are both moved away disappears; a
    // table row flagged deleted drops cells X and Y while A, B, C and D each take a line; in RTF
    // the \deleted groups vanish, a deleted \par included; in ODF the deleted text lives only in
    // the tracked-changes header and is dropped, while the text between change-start and
    // change-end stays.
    return {
        {"docx insertions, deletions and moves", "docx",
         docx("<w:p>" + wr("Kept ") + "<w:del w:id=\"1\"" + by + "><w:r><w:delText xml:space=\"preserve\">deleted </w:delText></w:r></w:del>"
              "<w:ins w:id=\"2\"" + by + ">" + wr("inserted ") + "</w:ins><w:moveFrom w:id=\"3\"" + by + ">" + wr("moved ")
              + "</w:moveFrom>" + wr("tail.") + "</w:p>"
              "<w:p>" + wr("Here is ") + "<w:moveTo w:id=\"4\"" + by + ">" + wr("moved ") + "</w:moveTo>" + wr("text.") + "</w:p>"
              "<w:p><w:pPr><w:rPr><w:del w:id=\"5\"" + by + "/></w:rPr></w:pPr>" + wr("Joined ") + "</w:p>" + wp("paragraphs.")
              + "<w:p><w:pPr><w:rPr><w:moveFrom w:id=\"6\"" + by + "/></w:rPr></w:pPr><w:moveFrom w:id=\"7\"" + by + ">"
              + wr("Gone paragraph.") + "</w:moveFrom></w:p>" + wp("Last paragraph.")
              + "<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid>"
                "<w:tr><w:tc>" + wp("A") + "</w:tc><w:tc>" + wp("B") + "</w:tc></w:tr>"
                "<w:tr><w:trPr><w:del w:id=\"8\"" + by + "/></w:trPr><w:tc><w:p><w:del w:id=\"9\"" + by
              + "><w:r><w:delText>X</w:delText></w:r></w:del></w:p></w:tc><w:tc><w:p><w:del w:id=\"10\"" + by
              + "><w:r><w:delText>Y</w:delText></w:r></w:del></w:p></w:tc></w:tr>"
                "<w:tr><w:tc>" + wp("C") + "</w:tc><w:tc>" + wp("D") + "</w:tc></w:tr></w:tbl>"),
         QStringLiteral("Kept inserted tail.\nHere is moved text.\nJoined paragraphs.\nLast paragraph.\nA\nB\nC\nD")},
        {"rtf deletions and insertions", "rtf",
         rtf({}, "{\\*\\revtbl{Unknown;}{Editor;}}\\pard Kept {\\deleted\\revauthdel1 deleted }{\\revised\\revauth1 inserted }tail.\\par "
                 "Joined {\\deleted\\par}paragraphs.\\par"),
         QStringLiteral("Kept inserted tail.\nJoined paragraphs.")},
        {"odt deletions and insertions", "odt",
         odt("<text:tracked-changes text:track-changes=\"true\"><text:changed-region xml:id=\"ct1\" text:id=\"ct1\"><text:deletion>"
             + changeInfo + "<text:p>deleted </text:p></text:deletion></text:changed-region>"
               "<text:changed-region xml:id=\"ct2\" text:id=\"ct2\"><text:insertion>" + changeInfo + "</text:insertion>"
               "</text:changed-region></text:tracked-changes>"
               "<text:p>Kept <text:change text:change-id=\"ct1\"/><text:change-start text:change-id=\"ct2\"/>inserted "
               "<text:change-end text:change-id=\"ct2\"/>tail.</text:p>"),
         QStringLiteral("Kept inserted tail.")},
    };
}

// The same two lists in four formats, with labels that follow the numbering definitions: a decimal
// list with lettered and Roman sublevels, then a separate bullet list.
std::vector<Sample> listLabels()
{
    // A docx list paragraph: ilvl picks the level and numId the numbering instance.
    auto numbered = [](int id, int level, const QByteArray &text) {
        return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + QByteArray::number(level) + "\"/><w:numId w:val=\""
               + QByteArray::number(id) + "\"/></w:numPr></w:pPr>" + wr(text) + "</w:p>";
    };
    // Level-0 counting continues across the deeper items, so "Third step" is 3; numId 2 starts the
    // bullet list.
    const QByteArray wordBody = numbered(1, 0, "First step") + numbered(1, 0, "Second step") + numbered(1, 1, "Sub step")
                                + numbered(1, 1, "Another sub") + numbered(1, 2, "Deep") + numbered(1, 0, "Third step")
                                + numbered(2, 0, "Bullet item");
    // %1, %2 and %3 in the level text stand for the counters of levels 0, 1 and 2; every level
    // starts at 1.
    auto level = [](int n, const char *format, const char *text) {
        return "<w:lvl w:ilvl=\"" + QByteArray::number(n) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"" + format
               + "\"/><w:lvlText w:val=\"" + text + "\"/></w:lvl>";
    };
    // numId values point to abstract definitions through w:num, so a reader must follow numId 1 to
    // definition 10 and numId 2 to definition 11.
    const QByteArray numbering = "<w:abstractNum w:abstractNumId=\"10\">" + level(0, "decimal", "%1.") + level(1, "lowerLetter", "%2)")
                                 + level(2, "upperRoman", "%3.") + "</w:abstractNum><w:abstractNum w:abstractNumId=\"11\">"
                                 + level(0, "bullet", "\xe2\x80\xa2") + "</w:abstractNum>"
                                 "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"10\"/></w:num>"
                                 "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"11\"/></w:num>";

    // The wordml form: listPr with ilfo in place of numPr and numId.
    auto wmlItem = [](int ilfo, int level, const QByteArray &text) {
        return "<w:p><w:pPr><w:listPr><w:ilvl w:val=\"" + QByteArray::number(level) + "\"/><w:ilfo w:val=\""
               + QByteArray::number(ilfo) + "\"/></w:listPr></w:pPr>" + wr(text) + "</w:p>";
    };
    // The format is a numeric nfc code rather than a name such as decimal.
    auto wmlLevel = [](int n, int nfc, const char *text) {
        return "<w:lvl w:ilvl=\"" + QByteArray::number(n) + "\"><w:start w:val=\"1\"/><w:nfc w:val=\"" + QByteArray::number(nfc)
               + "\"/><w:lvlText w:val=\"" + text + "\"/></w:lvl>";
    };

    auto item = [](const QByteArray &text) { return "<text:list-item><text:p>" + text + "</text:p></text:list-item>"; };
    // L1 gives three numbered levels, counted from 1 in ODF, each with its suffix and format; L2
    // is the bullet style.
    const QByteArray odtStyles =
        "<text:list-style style:name=\"L1\">"
        "<text:list-level-style-number text:level=\"1\" style:num-suffix=\".\" style:num-format=\"1\"/>"
        "<text:list-level-style-number text:level=\"2\" style:num-suffix=\")\" style:num-format=\"a\"/>"
        "<text:list-level-style-number text:level=\"3\" style:num-suffix=\".\" style:num-format=\"I\"/></text:list-style>"
        "<text:list-style style:name=\"L2\"><text:list-level-style-bullet text:level=\"1\" text:bullet-char=\"\xe2\x80\xa2\"/>"
        "</text:list-style>";

    // The list table defines levels under a listid, the override table maps \ls numbers to those
    // ids, and paragraphs name an \ls and an \ilvl, so items reach their level through that chain.
    const QByteArray rtfLists =
        "{\\*\\listtable{\\list\\listtemplateid1"
        "{\\listlevel\\levelnfc0\\levelnfcn0\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}"
        "{\\listlevel\\levelnfc4\\levelnfcn4\\levelstartat1{\\leveltext\\'02\\'01);}{\\levelnumbers\\'01;}\\fi-360\\li1440}"
        "{\\listlevel\\levelnfc1\\levelnfcn1\\levelstartat1{\\leveltext\\'02\\'02.;}{\\levelnumbers\\'01;}\\fi-360\\li2160}"
        "\\listid100}{\\list\\listtemplateid2{\\listlevel\\levelnfc23\\levelnfcn23{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}}"
        "\\listid200}}{\\*\\listoverridetable{\\listoverride\\listid100\\listoverridecount0\\ls1}"
        "{\\listoverride\\listid200\\listoverridecount0\\ls2}}\n";
    // Each item also carries a ready-made label in a \listtext group, ended by a tab.
    auto rtfItem = [](int ls, int level, const QByteArray &label, const QByteArray &text) {
        return "\\pard\\ls" + QByteArray::number(ls) + "\\ilvl" + QByteArray::number(level) + "{\\listtext " + label + "\\tab}"
               + text + "\\par\n";
    };
    // In the ODF sample the second paragraph of an item, "Still second", gets its own number 3,
    // pushing "Third step" to 4, and a list item that holds only a nested list adds no line of its
    // own.
    return {
        {"docx numbering", "docx", docx(wordBody, {}, {}, numbering), ListText},
        {"wordml lists", "wordml",
         wordml(wmlItem(1, 0, "First step") + wmlItem(1, 0, "Second step") + wmlItem(1, 1, "Sub step")
                    + wmlItem(1, 1, "Another sub") + wmlItem(1, 2, "Deep") + wmlItem(1, 0, "Third step")
                    + wmlItem(2, 0, "Bullet item"),
                "<w:listDef w:listDefId=\"0\">" + wmlLevel(0, 0, "%1.") + wmlLevel(1, 4, "%2)") + wmlLevel(2, 1, "%3.")
                    + "</w:listDef><w:listDef w:listDefId=\"1\">" + wmlLevel(0, 23, "\xc2\xb7") + "</w:listDef>"
                    "<w:list w:ilfo=\"1\"><w:ilst w:val=\"0\"/></w:list><w:list w:ilfo=\"2\"><w:ilst w:val=\"1\"/></w:list>"),
         ListText},
        {"odt list styles", "odt",
         odt("<text:list text:style-name=\"L1\">" + item("First step") + item("Second step")
                 + "<text:list-item><text:p>Still second</text:p><text:list>" + item("Sub step") + item("Another sub")
                 + "<text:list-item><text:list>" + item("Deep") + "</text:list></text:list-item></text:list></text:list-item>"
                 + item("Third step") + "</text:list><text:list text:style-name=\"L2\">" + item("Bullet item") + "</text:list>",
             odtStyles),
         QStringLiteral("1. First step\n2. Second step\n3. Still second\n    a) Sub step\n    b) Another sub\n        I. Deep\n"
                        "4. Third step\n\u2022 Bullet item")},
        {"rtf list table", "rtf",
         rtf({}, rtfLists + rtfItem(1, 0, "1.", "First step") + rtfItem(1, 0, "2.", "Second step") + rtfItem(1, 1, "a)", "Sub step")
                     + rtfItem(1, 1, "b)", "Another sub") + rtfItem(1, 2, "I.", "Deep") + rtfItem(1, 0, "3.", "Third step")
                     + rtfItem(2, 0, "\\'b7", "Bullet item")),
         ListText},
    };
}

// A docx or RTF drop cap is a one-letter paragraph that must be joined to the next paragraph
// without a break, giving "Drop caps begin this paragraph."
std::vector<Sample> paragraphDetails()
{
    // Page, column and line breaks inside a paragraph each become one newline, a page break at the
    // end of a paragraph adds no empty line, and the RTF nested table gives each cell its own line
    // while the \nonesttables fallback text is not read.
    return {
        {"docx drop cap", "docx",
         docx("<w:p><w:pPr><w:framePr w:dropCap=\"drop\" w:lines=\"3\" w:wrap=\"around\" w:vAnchor=\"text\" w:hAnchor=\"text\"/></w:pPr>"
              "<w:r><w:rPr><w:sz w:val=\"72\"/></w:rPr><w:t>D</w:t></w:r></w:p>" + wp("rop caps begin this paragraph.") + wp("Next.")),
         QStringLiteral("Drop caps begin this paragraph.\nNext.")},
        {"rtf drop cap", "rtf",
         rtf({}, "\\pard\\dropcapli3\\dropcapt1{\\fs72 D}\\par\\pard rop caps begin this paragraph.\\par Next.\\par"),
         QStringLiteral("Drop caps begin this paragraph.\nNext.")},
        {"docx breaks inside a paragraph", "docx",
         docx("<w:p>" + wr("Nicora.") + "<w:r><w:br w:type=\"page\"/></w:r>" + wr("Requirements")
              + "<w:r><w:br w:type=\"column\"/><w:t>Next column</w:t><w:br/><w:t>next line</w:t></w:r></w:p>"
              "<w:p>" + wr("Ends with a break") + "<w:r><w:br w:type=\"page\"/></w:r></w:p>" + wp("New page.")),
         QStringLiteral("Nicora.\nRequirements\nNext column\nnext line\nEnds with a break\nNew page.")},
        {"rtf breaks inside a paragraph", "rtf",
         rtf({}, "\\pard Nicora.\\page Requirements\\column Next column\\line next line\\par"),
         QStringLiteral("Nicora.\nRequirements\nNext column\nnext line")},
        {"rtf nested table", "rtf",
         rtf({}, "\\pard Before\\par\\trowd\\cellx3000\\cellx6000\\pard\\intbl Outer cell\\cell"
                 "\\pard\\intbl\\itap2 Inner one\\nestcell Inner two\\nestcell{\\*\\nesttableprops\\trowd\\cellx1500\\cellx3000\\nestrow}"
                 "{\\nonesttables\\par Inner one\\tab Inner two\\par}\\pard\\intbl Outer text\\cell\\row\\pard After\\par"),
         QStringLiteral("Before\nOuter cell\nInner one\nInner two\nOuter text\nAfter")},
    };
}

} // namespace ContentFixtures
