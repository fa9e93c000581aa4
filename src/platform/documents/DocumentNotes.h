#pragma once

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QTextCursor>
#include <QTextFormat>
#include <QTextFrame>

#include <array>
#include <memory>
#include <vector>

class QTextDocument;
class QTextFragment;

// The footnotes and endnotes of a document being read. A reader writes each
// note's reference mark into the text through addReference() and the note's
// own text through the cursor of begin(); appendTo() then puts every note
// after the body, footnotes first, each opening with its label. The marks,
// labels and note paragraphs carry format properties, so a writer that can
// make real notes finds them (layout()); every other writer shows them as
// they stand. The properties name the kind of note, not the note itself:
// a document with thousands of notes keeps a handful of formats, which
// QTextDocument needs to stay fast.
class DocumentNotes
{
public:
    enum class Kind { Footnote = 0, Endnote = 1 };

    // On a reference mark: 1 + 2 × kind + the parity of the note's number,
    // so that two marks side by side stay two fragments.
    static constexpr int ReferenceProperty = QTextFormat::UserProperty + 0x4E1;
    // On the label that opens a note's text (its mark, raised, and a space):
    // 1 + kind.
    static constexpr int LabelProperty = QTextFormat::UserProperty + 0x4E2;
    // On every paragraph of a note's text after the body: 1 + kind.
    static constexpr int TextProperty = QTextFormat::UserProperty + 0x4E3;

    static int key(Kind kind, int number);
    static Kind kindOf(int key);
    static int numberOf(int key);
    // "1", "2" … for footnotes; "i", "ii" … for endnotes.
    static QString mark(Kind kind, int number);
    // The number a mark stands for; 0 when it is none.
    static int numberOfMark(Kind kind, const QString &mark);

    DocumentNotes();
    ~DocumentNotes();
    DocumentNotes(const DocumentNotes &) = delete;
    DocumentNotes &operator=(const DocumentNotes &) = delete;

    // Numbers a new note of `kind`; 0 when there are too many. `id` is the
    // name under which the note's text comes later.
    int add(Kind kind, const QString &id = QString());
    // `format` as the mark of note `number`: raised, and carrying its key.
    static QTextCharFormat referenceFormat(QTextCharFormat format, Kind kind, int number);
    // add(), and the note's mark written at `cursor`.
    int addReference(QTextCursor &cursor, const QTextCharFormat &format, Kind kind, const QString &id = QString());
    // The number given to the note referenced as `id`, or 0.
    int numberFor(Kind kind, const QString &id) const;
    // A cursor after the label of note `number`, in a block of its own, for
    // the reader to write the note's text into (the label's block is its
    // first paragraph).
    QTextCursor begin(Kind kind, int number);
    // Puts all notes begun so far after the body of `doc`.
    void appendTo(QTextDocument *doc);

    // For writers: the key of the note whose mark `fragment` is, or 0.
    static int referenceKey(const QTextFragment &fragment);
    // The notes of a document as a writer meets them.
    struct Layout {
        // The top-level items (paragraphs, tables) of each note's text, by
        // key, for the notes the body refers to.
        QMap<int, std::vector<QTextFrame::iterator>> notes;
        // Whether a top-level item is part of those notes' text.
        bool contains(const QTextFrame::iterator &item) const;
        QSet<int> positions;
    };
    static Layout layout(const QTextDocument &doc);

private:
    std::array<int, 2> m_count{};
    std::array<QHash<QString, int>, 2> m_ids;
    std::array<std::unique_ptr<QTextDocument>, 2> m_text;
};
