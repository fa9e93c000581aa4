#include "DocumentNotes.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace {

constexpr int NumberLimit = 1 << 24;

QString roman(int n)
{
    static const std::pair<int, const char *> digits[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"},
        {50, "l"}, {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};
    if (n <= 0 || n >= 4000)
        return QString::number(n);
    QString out;
    for (const auto &[value, text] : digits)
        for (; n >= value; n -= value)
            out += QLatin1String(text);
    return out;
}

} // namespace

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
    format.setProperty(KeyProperty, key(kind, number));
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

QTextCursor DocumentNotes::begin(Kind kind, int number)
{
    auto &text = m_text[size_t(kind)];
    if (!text) {
        text = std::make_unique<QTextDocument>();
        text->setUndoRedoEnabled(false);
    }
    QTextCursor cursor(text.get());
    cursor.movePosition(QTextCursor::End);
    if (!text->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextCharFormat label;
    label.setProperty(LabelProperty, key(kind, number));
    QTextCharFormat raised = label;
    raised.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    cursor.insertText(mark(kind, number), raised);
    cursor.insertText(QStringLiteral(" "), label);
    cursor.setCharFormat(QTextCharFormat());
    return cursor;
}

void DocumentNotes::appendTo(QTextDocument *doc)
{
    for (auto &text : m_text) {
        if (!text || text->isEmpty())
            continue;
        QTextCursor cursor(doc);
        cursor.movePosition(QTextCursor::End);
        const bool emptyDocument = doc->isEmpty();
        if (!emptyDocument)
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        const int first = cursor.blockNumber();
        cursor.insertFragment(QTextDocumentFragment(text.get()));
        text.reset();
        // Every paragraph from one label to the next belongs to that note.
        int key = 0;
        for (QTextBlock b = doc->findBlockByNumber(first); b.isValid(); b = b.next()) {
            const auto it = b.begin();
            if (!it.atEnd() && it.fragment().charFormat().hasProperty(LabelProperty))
                key = it.fragment().charFormat().intProperty(LabelProperty);
            if (key) {
                QTextBlockFormat f;
                f.setProperty(KeyProperty, key);
                QTextCursor(b).mergeBlockFormat(f);
            }
        }
    }
}

int DocumentNotes::keyOf(const QTextFrame::iterator &item)
{
    if (const QTextFrame *frame = item.currentFrame())
        return frame->firstCursorPosition().block().blockFormat().intProperty(KeyProperty);
    return item.currentBlock().blockFormat().intProperty(KeyProperty);
}

QMap<int, std::vector<QTextFrame::iterator>> DocumentNotes::collect(const QTextDocument &doc)
{
    QMap<int, std::vector<QTextFrame::iterator>> notes;
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it)
        if (const int key = keyOf(it))
            notes[key].push_back(it);
    return notes;
}
