#include "ListNumbering.h"

bool ListNumbering::isBullet(const QTextList *list)
{
    const QTextListFormat::Style s = list->format().style();
    return s == QTextListFormat::ListDisc || s == QTextListFormat::ListCircle || s == QTextListFormat::ListSquare;
}

int ListNumbering::idFor(const QTextList *list)
{
    const auto it = m_ids.constFind(list);
    if (it != m_ids.constEnd())
        return *it;
    m_bullets.push_back(isBullet(list));
    const int id = int(m_bullets.size());
    m_ids.insert(list, id);
    return id;
}
