#pragma once

#include <QHash>
#include <QTextList>

#include <vector>

// Numbers the lists a document writer meets, from 1 in order of first use,
// and remembers for each whether it shows bullets or numbers.
class ListNumbering
{
public:
    static bool isBullet(const QTextList *list);

    int idFor(const QTextList *list);
    // Whether list number `id` shows bullets is bullets()[id - 1].
    const std::vector<bool> &bullets() const { return m_bullets; }

private:
    QHash<const QTextList *, int> m_ids;
    std::vector<bool> m_bullets;
};
