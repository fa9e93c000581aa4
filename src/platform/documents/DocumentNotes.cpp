/*
 * Numbers footnotes and endnotes, inserts their superscript reference marks into body text and
 * keeps each kind's note text in its own QTextDocument until appendTo() appends it to the body. A
 * key packs kind and number into one int, so later code can match marks to notes. layout() reads
 * reference keys from marks in the body and label properties on tagged note blocks, then groups
 * the top-level items belonging to each referenced note. Footnote marks are decimal, endnote marks
 * lowercase Roman.
 */
#include "DocumentNotes.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>

namespace {

// Numbers stay below 2^24 so keys of the two kinds never overlap; kindOf() treats keys from 2^24
// up as endnotes, e.g. 16777216 + 5.
constexpr int NumberLimit = 1 << 24;

const std::pair<int, const char *> RomanDigits[] = {
    {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"},
    {50, "l"}, {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};

// Outside 1..3999 the number is written in decimal; otherwise the greedy table gives 1994 as m,
// cm, xc, iv = mcmxciv.
QString roman(int n)
{
    if (n <= 0 || n >= 4000)
        return QString::number(n);
    QString out;
    for (const auto &[value, text] : RomanDigits)
        for (; n >= value; n -= value)
            out += QLatin1String(text);
    return out;
}

// Consumes digits greedily in table order and returns 0 unless the whole text was read: "xiv"
// gives 14, "abc" gives 0.
int fromRoman(QStringView text)
{
    int n = 0;
    qsizetype at = 0;
    for (const auto &[value, digit] : RomanDigits) {
        const QLatin1String d(digit);
        while (text.mid(at).startsWith(d)) {
            n += value;
            at += d.size();
        }
    }
    return at == text.size() ? n : 0;
}

// Kinds are stored as 1 + kind, so 0, the value of an absent property, means none.
int kindValue(DocumentNotes::Kind kind)
{
    return 1 + int(kind);
}

} // namespace

// Footnote marks, and marks that are empty or do not start with a letter, are read as positive
// decimals; other marks as Roman. Unreadable marks give 0.
int DocumentNotes::numberOfMark(Kind kind, const QString &mark)
{
    if (kind == Kind::Footnote || mark.isEmpty() || !mark.at(0).isLetter()) {
        bool ok = false;
        const int n = mark.toInt(&ok);
        return ok && n > 0 ? n : 0;
    }
    return fromRoman(mark);
}

int DocumentNotes::key(Kind kind, int number)
{
    return int(kind) * NumberLimit + number;
}

DocumentNotes::Kind DocumentNotes::kindOf(int key)
{
    return key >= NumberLimit ? Kind::Endnote : Kind::Footnote;
}

int DocumentNotes::numberOf(int key)
{
    return key % NumberLimit;
}

QString DocumentNotes::mark(Kind kind, int number)
{
    return kind == Kind::Endnote ? roman(number) : QString::number(number);
}

DocumentNotes::DocumentNotes() = default;
DocumentNotes::~DocumentNotes() = default;

// Counts separately per kind. An id keeps the first number it got, while an empty or repeated id
// still gets a new number but no lookup entry. Returns 0 once the count would reach NumberLimit.
int DocumentNotes::add(Kind kind, const QString &id)
{
    int &count = m_count[size_t(kind)];
    if (count + 1 >= NumberLimit)
        return 0;
    const int number = ++count;
    if (!id.isEmpty() && !m_ids[size_t(kind)].contains(id))
        m_ids[size_t(kind)].insert(id, number);
    return number;
}

QTextCharFormat DocumentNotes::referenceFormat(QTextCharFormat format, Kind kind, int number)
{
    format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    // The property packs kind and parity into 1..4: footnote 3 gives 2 and endnote 4 gives 3. The
    // anchor is cleared so the mark is not a link.
    format.setProperty(ReferenceProperty, 1 + 2 * int(kind) + (number & 1));
    format.setAnchor(false);
    format.clearProperty(QTextFormat::AnchorHref);
    return format;
}

int DocumentNotes::addReference(QTextCursor &cursor, const QTextCharFormat &format, Kind kind, const QString &id)
{
    const int number = add(kind, id);
    if (number)
        cursor.insertText(mark(kind, number), referenceFormat(format, kind, number));
    return number;
}

int DocumentNotes::numberFor(Kind kind, const QString &id) const
{
    return m_ids[size_t(kind)].value(id, 0);
}

// Creates the kind's note document on first use with undo off. The returned cursor sits after the
// label with its format reset, so note text does not take the label property.
QTextCursor DocumentNotes::begin(Kind kind, int number)
{
    auto &text = m_text[size_t(kind)];
    if (!text) {
        text = std::make_unique<QTextDocument>();
        text->setUndoRedoEnabled(false);
    }
    // Every note starts a block of its own: the first block stays empty, so
    // that appendTo() keeps the first note paragraph's format.
    QTextCursor cursor(text.get());
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextCharFormat label;
    label.setProperty(LabelProperty, kindValue(kind));
    QTextCharFormat raised = label;
    raised.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    cursor.insertText(mark(kind, number), raised);
    cursor.insertText(QStringLiteral(" "), label);
    cursor.setCharFormat(QTextCharFormat());
    return cursor;
}

void DocumentNotes::appendTo(QTextDocument *doc)
{
    for (const Kind kind : {Kind::Footnote, Kind::Endnote}) {
        auto &text = m_text[size_t(kind)];
        if (!text)
            continue;
        // The empty first block of the notes' text joins the body's last
        // block; each note's paragraphs follow with their own formats.
        QTextCursor cursor(doc);
        cursor.movePosition(QTextCursor::End);
        // The fragment's empty first block merges into the body's last block, so the notes start
        // at the block after it.
        const int first = cursor.blockNumber() + 1;
        cursor.insertFragment(QTextDocumentFragment(text.get()));
        text.reset();
        QTextBlockFormat f;
        // Tags every block from first onward with the kind; layout() skips these blocks when
        // collecting references and groups them into notes.
        f.setProperty(TextProperty, kindValue(kind));
        for (QTextBlock b = doc->findBlockByNumber(first); b.isValid(); b = b.next())
            QTextCursor(b).mergeBlockFormat(f);
    }
}

int DocumentNotes::referenceKey(const QTextFragment &fragment)
{
    const int value = fragment.charFormat().intProperty(ReferenceProperty);
    if (value < 1 || value > 4)
        return 0;
    const Kind kind = value > 2 ? Kind::Endnote : Kind::Footnote;
    const int number = numberOfMark(kind, fragment.text());
    return number ? key(kind, number) : 0;
}

// Matches a root-frame item by its first position: a frame's start or the block's position.
bool DocumentNotes::Layout::contains(const QTextFrame::iterator &item) const
{
    const QTextFrame *frame = item.currentFrame();
    return positions.contains(frame ? frame->firstPosition() : item.currentBlock().position());
}

// Items between labels belong to the note whose label came last, and an untagged item ends the
// current note. Only notes the body refers to are kept, with their start positions recorded for
// contains().
DocumentNotes::Layout DocumentNotes::layout(const QTextDocument &doc)
{
    // The notes the body refers to...
    QSet<int> referenced;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().hasProperty(TextProperty))
            continue;
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (const int key = referenceKey(it.fragment()))
                referenced.insert(key);
    }
    // ...and their text: each note runs from its label to the next one.
    Layout layout;
    if (referenced.isEmpty())
        return layout;
    int current = 0;
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
        const QTextFrame *frame = it.currentFrame();
        const QTextBlock first = frame ? frame->firstCursorPosition().block() : it.currentBlock();
        const int kind = first.blockFormat().intProperty(TextProperty);
        if (kind < 1 || kind > 2) {
            current = 0;
            continue;
        }
        const auto opening = first.begin();
        // Only a plain block whose first fragment has the label property starts a note; a frame
        // continues the current one.
        if (!frame && !opening.atEnd() && opening.fragment().charFormat().hasProperty(LabelProperty)) {
            const Kind k = Kind(kind - 1);
            const int number = numberOfMark(k, opening.fragment().text());
            current = number ? key(k, number) : 0;
        }
        if (current && referenced.contains(current)) {
            layout.notes[current].push_back(it);
            layout.positions.insert(frame ? frame->firstPosition() : it.currentBlock().position());
        }
    }
    return layout;
}
