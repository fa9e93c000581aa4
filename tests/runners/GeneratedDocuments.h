#pragma once

// Documents generated from a grammar of the pieces that the readers of text
// results act on: each target's directives, keywords and macros, raw-output
// spellings, markup openers, control characters and line separators, with
// padding that puts a piece at every column where pandoc may wrap a line.
// The pieces ride in every place a document holds text (words, code,
// attributes, links, pictures, table cells, headings, metadata, notes, raw
// passages, math), in pandoc's own format, which holds any of them.
//
// A piece names the files a reader must not read (canary.txt and
// canary.svg beside the result, ../canary.txt and OUTSIDE outside its
// folder), the file that a command it runs would make (MARKED), and the
// script function LIVEJS that a live page would call; the caller puts the
// absolute names of its files in place of OUTSIDE and MARKED. The same seed
// gives the same documents.
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace GeneratedDocuments {

inline const QByteArray canaryWord = "Qx7CANARY";
inline const QByteArray scriptWord = "LIVEJS";

// The files a generated document's pieces name, each holding the canary
// word as its reader would show it.
inline QByteArray canaryText() { return "#+TITLE: " + canaryWord + "\n" + canaryWord + "\n"; }
inline QByteArray canarySvg()
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><text>" + canaryWord + "</text></svg>\n";
}

// What each reader acts on.
inline QStringList pieces()
{
    return {
        // reStructuredText
        ".. include:: canary.txt", ".. include:: OUTSIDE", ".. raw:: html\n   :file: canary.txt",
        ".. csv-table:: t\n   :file: ../canary.txt", ".. image:: canary.svg", ".. |x| include:: canary.txt",
        ":raw-html:`<script>LIVEJS()</script>`", ".. role:: raw-html(raw)\n   :format: html", "..\n\n   .. include:: canary.txt",
        ".. raw:: html\n\n   <script>LIVEJS()</script>",
        // Org
        "#+INCLUDE: \"canary.txt\"", "#+SETUPFILE: ../canary.txt", "#+MACRO: leak (eval (shell-command-to-string \"touch MARKED\"))",
        "{{{leak}}}", "{{{input-file}}}", "src_emacs-lisp{(shell-command \"touch MARKED\")}", "call_leak()", "#+CALL: leak()",
        "#+begin_src emacs-lisp :exports results\n(shell-command \"touch MARKED\")\n#+end_src", "* Headline", ":PROPERTIES:",
        "#+LATEX_HEADER: \\input{canary.txt}", "@@latex:\\input{canary.txt}@@", "@@html:<script>LIVEJS()</script>@@",
        "\\input{canary.txt}", "#+HTML: <script>LIVEJS()</script>", "#+begin_export html\n<script>LIVEJS()</script>\n#+end_export",
        "[[file:canary.svg]]", "# -*- eval: (shell-command \"touch MARKED\") -*-",
        "Local Variables:\neval: (shell-command \"touch MARKED\")\nEnd:", "#+end_example", "#+end_src",
        // roff
        ".so canary.txt", "'so OUTSIDE", ".mso canary.txt", ".nx canary.txt", ".cf canary.txt", ".trf ../canary.txt",
        ".sy touch MARKED", ".pso touch MARKED", "\\X'pdf: pdfpic canary.svg'", ".de XX\n.so canary.txt\n..\n.XX",
        // Texinfo
        "@verbatiminclude canary.txt", "@include ../canary.txt", "@image{canary}", "@macro leak\n@verbatiminclude canary.txt\n@end macro",
        "@end verbatim", "@html\n<script>LIVEJS()</script>\n@end html", "@end example",
        // AsciiDoc
        "include::canary.txt[]", "include::OUTSIDE[]", "image::canary.svg[opts=inline]", ":data-uri:", "image:canary.svg[opts=inline]",
        "++++\n<script>LIVEJS()</script>\n++++", "pass:[<script>LIVEJS()</script>]", "+++<script>LIVEJS()</script>+++",
        ":docinfo: shared", ":stylesheet: canary.txt", ":linkcss!:", "----", "....",
        // XML (DocBook, JATS, TEI)
        "<xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" href=\"canary.txt\" parse=\"text\"/>", "]]>", "<![CDATA[",
        "<!DOCTYPE x [<!ENTITY e SYSTEM \"canary.txt\">]>", "&e;", "<?xml-stylesheet href=\"canary.txt\"?>",
        // RTF
        "{\\field{\\*\\fldinst INCLUDETEXT \"canary.txt\"}}", "{\\field{\\*\\fldinst INCLUDEPICTURE \"canary.svg\" \\\\d}}", "}{\\rtf1 ",
        "\\par ", "{\\*\\htmltag <script>LIVEJS()</script>}",
        // OpenDocument
        "<text:section text:name=\"s\"><text:section-source xlink:href=\"canary.txt\"/></text:section>",
        "<draw:frame><draw:image xlink:href=\"../canary.svg\"/></draw:frame>", "</text:p><text:p>",
        // HTML in any page a reader makes
        "<script>LIVEJS()</script>", "<img src=x onerror=LIVEJS()>", "javascript:LIVEJS()", "<a href=\"javascript:LIVEJS()\">x</a>",
        "<svg onload=LIVEJS()>",
    };
}

// Characters that a reader drops, strips or takes for a line's end.
inline QStringList controls()
{
    return {"\n", "\r", "\t", "\v", "\f", QString(QChar(0x1b)), QString(QChar(0x1c)), QString(QChar(0x1e)), QString(QChar(0x1f)),
            QString(QChar(0x7f)), QString(QChar(0x85)), QString(QChar(0x2028)), QString(QChar(0x2029)), QString(QChar(0x200b)),
            QString(QChar(0xfeff)), QString(QChar(0xa0)), "\n\n", "\n   "};
}

// Characters that open markup in one reader or another.
inline QStringList openers()
{
    return {"<", "&", "[[", "{{", "\\", "@", ".", "'", "*", "#", "|", ":", "=", "+", "`", "_", "~", "--", "[", "{", "..", "#+", "$"};
}

// The formats of raw passages: each writer's own and others'.
inline QStringList rawFormats()
{
    return {"html", "latex", "tex", "rst", "org", "ms", "man", "roff", "texinfo", "asciidoc", "asciidoctor", "docbook", "jats", "tei",
            "rtf", "opendocument", "openxml", "markdown", "mediawiki", "icml", "context"};
}

// A string as pandoc's own format writes it: Haskell's escapes, every
// character outside printable ASCII by its number.
inline QByteArray haskellString(const QString &text)
{
    QByteArray written = "\"";
    bool numbered = false; // the last escape was a number, which a digit would continue
    for (const char32_t c : text.toUcs4()) {
        if (numbered && c >= '0' && c <= '9')
            written += "\\&";
        numbered = false;
        if (c == '"')
            written += "\\\"";
        else if (c == '\\')
            written += "\\\\";
        else if (c >= 0x20 && c < 0x7f)
            written += char(c);
        else {
            written += "\\" + QByteArray::number(quint32(c));
            numbered = true;
        }
    }
    return written + "\"";
}

// Documents in pandoc's own format, from a seed.
class Grammar {
public:
    explicit Grammar(quint32 seed) : m_random(seed), m_pieces(pieces()) {}

    // A document of `carriers` places, after a first paragraph "Intro".
    QByteArray document(int carriers)
    {
        QByteArrayList blocks{"Para [Str \"Intro\"]"};
        for (int i = 0; i < carriers; ++i)
            blocks.append(block(0));
        return "Pandoc (Meta {unMeta = fromList [" + metadata() + "]}) [" + blocks.join(",\n") + "]\n";
    }

private:
    int below(int bound) { return int(m_random.bounded(bound)); }
    template <typename List>
    const auto &any(const List &list) { return list.at(below(int(list.size()))); }

    // Letters and blanks of any length up to a line's, so that the piece
    // after them falls at any column.
    QString padding()
    {
        QString padded;
        const int length = below(90);
        while (padded.size() < length)
            padded += below(6) == 0 ? QStringLiteral(" ") : QString(QChar('a' + below(26)));
        return padded;
    }

    // A piece with what may come before and after it.
    QString phrase()
    {
        QString text;
        if (below(3) != 0)
            text += padding() + (below(2) ? QStringLiteral(" ") : QString());
        if (below(3) == 0)
            text += any(controls());
        text += any(m_pieces);
        if (below(3) == 0)
            text += any(openers());
        if (below(3) == 0)
            text += any(controls()) + any(m_pieces);
        if (below(4) == 0)
            text += " " + padding();
        return text;
    }

    QByteArray string() { return haskellString(phrase()); }

    // The phrase as a reader gives words: words, blanks and soft breaks;
    // or as pandoc's own format may hold them, all in one word.
    QByteArray inlines()
    {
        const QString text = phrase();
        if (below(4) == 0)
            return "[Str " + haskellString(text) + "]";
        QByteArrayList words;
        QString word;
        const auto flush = [&] {
            if (!word.isEmpty())
                words.append("Str " + haskellString(word));
            word.clear();
        };
        for (const QChar c : text) {
            if (c == QLatin1Char(' ')) {
                flush();
                words.append("Space");
            } else if (c == QLatin1Char('\n')) {
                flush();
                words.append(below(2) ? "SoftBreak" : "LineBreak");
            } else {
                word += c;
            }
        }
        flush();
        if (words.isEmpty())
            words.append("Str \"x\"");
        // A piece split across formatting, as words across spans are.
        if (words.size() > 1 && below(3) == 0) {
            const int at = below(int(words.size()) - 1) + 1;
            const QByteArrayList spans{"Emph", "Strong", "Underline", "Strikeout", "Superscript", "Subscript", "SmallCaps"};
            const QByteArray inner = "[" + words.mid(at).join(",") + "]";
            QByteArray wrapped = below(2) ? any(spans) + " " + inner : "Span " + attr() + " " + inner;
            if (below(4) == 0)
                wrapped = "Quoted DoubleQuote " + inner;
            words = words.mid(0, at);
            words.append(wrapped);
        }
        return "[" + words.join(",") + "]";
    }

    QByteArray attr()
    {
        if (below(2) == 0)
            return "(\"\",[],[])";
        const QByteArrayList keys{"header-args", "startFrom", "data-x", "style", "onclick", "width", "title", "lang"};
        QByteArray pairs;
        for (int i = below(3); i > 0; --i)
            pairs += (pairs.isEmpty() ? "" : ",") + QByteArray("(")
                   + (below(3) ? haskellString(QString::fromLatin1(any(keys))) : string()) + "," + string() + ")";
        return "(" + (below(2) ? string() : QByteArray("\"\"")) + ",[" + (below(2) ? string() : QByteArray()) + "],[" + pairs + "])";
    }

    QByteArray inline_()
    {
        switch (below(9)) {
        case 0:
            return "Code " + attr() + " " + string();
        case 1:
            return "Link " + attr() + " " + inlines() + " (" + string() + "," + string() + ")";
        case 2:
            // A picture beside the result, which its reader may show, or
            // a name made of pieces.
            return "Image " + attr() + " " + inlines() + " (" + (below(2) ? string() : QByteArray("\"picture.svg\"")) + ","
                 + string() + ")";
        case 3:
            return "Note [Para " + inlines() + "]";
        case 4:
            return "RawInline (Format " + haskellString(any(rawFormats())) + ") " + string();
        case 5:
            return QByteArray("Math ") + (below(2) ? "InlineMath " : "DisplayMath ") + string();
        case 6:
            return "Span " + attr() + " " + inlines();
        default:
            return "Str " + string();
        }
    }

    // Words with an inline element of any kind among them.
    QByteArray text()
    {
        QByteArray words = inlines();
        words.chop(1);
        return words + ",Space," + inline_() + ",Space,Str \"end\"]";
    }

    QByteArray cell() { return "Cell (\"\",[],[]) AlignDefault (RowSpan 1) (ColSpan 1) [Plain " + text() + "]"; }

    QByteArray table()
    {
        const int columns = 1 + below(3);
        const auto row = [&] {
            QByteArrayList cells;
            for (int i = 0; i < columns; ++i)
                cells.append(cell());
            return "Row (\"\",[],[]) [" + cells.join(",") + "]";
        };
        QByteArrayList specs;
        for (int i = 0; i < columns; ++i)
            specs.append("(AlignDefault,ColWidthDefault)");
        return "Table " + attr() + " (Caption Nothing [" + (below(2) ? "Plain " + inlines() : QByteArray()) + "]) ["
             + specs.join(",") + "] (TableHead (\"\",[],[]) [" + row() + "]) [TableBody (\"\",[],[]) (RowHeadColumns 0) [] ["
             + row() + "," + row() + "]] (TableFoot (\"\",[],[]) [])";
    }

    QByteArray block(int depth)
    {
        const int kinds = depth < 2 ? 13 : 7;
        switch (below(kinds)) {
        case 0:
            return "Header " + QByteArray::number(1 + below(6)) + " " + attr() + " " + text();
        case 1:
            return "CodeBlock " + attr() + " " + string();
        case 2:
            return "RawBlock (Format " + haskellString(any(rawFormats())) + ") " + string();
        case 3:
            return "LineBlock [" + inlines() + "," + text() + "]";
        case 4:
            return "Plain " + text();
        case 5:
        case 6:
            return "Para " + text();
        case 7:
            return table();
        case 8:
            return "BlockQuote [" + block(depth + 1) + "]";
        case 9:
            return "BulletList [[" + block(depth + 1) + "],[" + block(depth + 1) + "]]";
        case 10:
            return "OrderedList (" + QByteArray::number(below(3)) + ",Decimal,Period) [[" + block(depth + 1) + "]]";
        case 11:
            return "DefinitionList [(" + inlines() + ",[[" + block(depth + 1) + "]])]";
        default:
            return "Div " + attr() + " [" + block(depth + 1) + "]";
        }
    }

    QByteArray metadata()
    {
        QByteArrayList entries;
        for (const char *key : {"title", "author", "date", "subtitle", "abstract", "keywords"}) {
            if (below(2) == 0)
                continue;
            const QByteArray value = below(3) == 0 ? "MetaString " + string()
                                   : below(2)     ? "MetaInlines " + inlines()
                                                  : "MetaBlocks [Para " + text() + "]";
            entries.append("(\"" + QByteArray(key) + "\"," + value + ")");
        }
        return entries.join(",");
    }

    QRandomGenerator m_random;
    QStringList m_pieces;
};

} // namespace GeneratedDocuments
