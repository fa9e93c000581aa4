#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QTextCursor>
#include <QTextFormat>
#include <QTextFrame>

#include <array>
#include <memory>
#include <vector>

class QTextDocument;

// The footnotes and endnotes of a document being read. A reader writes each
// note's reference mark into the text through addReference() and the note's
// own text through the cursor of begin(); appendTo() then puts every note
// after the body, footnotes first, each opening with its label. The marks
// and the note paragraphs carry format properties, so a writer that can make
// real notes finds them; every other writer shows them as they stand.
class DocumentNotes
{
public:
    enum class Kind { Footnote = 0, Endnote = 1 };

    // On a reference mark (character format) and on every paragraph of a
    // note's text after the body (block format): the note's key().
    static constexpr int KeyProperty = QTextFormat::UserProperty + 0x4E1;
    // On the label that opens a note's text: its mark and a space.
    static constexpr int LabelProperty = QTextFormat::UserProperty + 0x4E2;

    static int key(Kind kind, int number);
    static Kind kindOf(int key);
    static int numberOf(int key);
    // "1", "2" … for footnotes; "i", "ii" … for endnotes.
    static QString mark(Kind kind, int number);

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

    // For writers: the key of the note a top-level item of a document (a
    // paragraph or a table) belongs to, or 0 when it is part of the body.
    static int keyOf(const QTextFrame::iterator &item);
    // The top-level items of each note of `doc`, by key.
    static QMap<int, std::vector<QTextFrame::iterator>> collect(const QTextDocument &doc);

private:
    std::array<int, 2> m_count{};
    std::array<QHash<QString, int>, 2> m_ids;
    std::array<std::unique_ptr<QTextDocument>, 2> m_text;
};
