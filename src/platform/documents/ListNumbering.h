#pragma once

#include <QHash>
#include <QString>
#include <QTextList>

#include <vector>

class QTextBlock;

// Numbers the lists a document writer meets, from 1 in order of first use,
// and remembers each one's format; and gives the label a list item shows.
class ListNumbering
{
public:
    static bool isBullet(const QTextList *list);
    static bool isBullet(QTextListFormat::Style style);
    // What the item `block` shows before its text: "•" for a bulleted list,
    // else its number in the list's style with the list's prefix and suffix
    // ("1.", "a)", "iv."); empty when the block is in no list.
    static QString label(const QTextBlock &block);

    // A list number's prefix or suffix as read from a document: printable
    // characters only, and not many of them.
    static QString affix(const QString &text);

    int idFor(const QTextList *list);
    // The format of list number `id` is formats()[id - 1].
    const std::vector<QTextListFormat> &formats() const { return m_formats; }

private:
    QHash<const QTextList *, int> m_ids;
    std::vector<QTextListFormat> m_formats;
};
