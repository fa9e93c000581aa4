/*
 * Gives list items their labels and gives a document writer stable list numbers. The static
 * helpers read only a list's format, while idFor maps each QTextList pointer to a 1-based id and
 * records the formats in first-use order.
 */
#include "ListNumbering.h"

#include <QTextBlock>

bool ListNumbering::isBullet(QTextListFormat::Style s)
{
    return s == QTextListFormat::ListDisc || s == QTextListFormat::ListCircle || s == QTextListFormat::ListSquare
        || s == QTextListFormat::ListStyleUndefined;
}

bool ListNumbering::isBullet(const QTextList *list)
{
    return isBullet(list->format().style());
}

QString ListNumbering::label(const QTextBlock &block)
{
    const QTextList *list = block.textList();
    if (!list)
        return {};
    switch (list->format().style()) {
    case QTextListFormat::ListCircle:
        return QString(QChar(0x25E6));
    case QTextListFormat::ListSquare:
        return QString(QChar(0x25AA));
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman:
        return list->itemText(block);
    // Disc, undefined and any other style not named above show U+2022.
    default:
        return QString(QChar(0x2022));
    }
}

int ListNumbering::idFor(const QTextList *list)
{
    const auto it = m_ids.constFind(list);
    if (it != m_ids.constEnd())
        return *it;
    m_formats.push_back(list->format());
    // The size after the push is the id, so the first list gets 1 and its format sits at index 0.
    const int id = int(m_formats.size());
    m_ids.insert(list, id);
    return id;
}

QString ListNumbering::affix(const QString &text)
{
    QString out;
    // Controls such as tabs and newlines are dropped, and at most 16 characters are kept: a tab
    // followed by "(1)" gives "(1)".
    for (QChar c : text) {
        if (out.size() >= 16)
            break;
        if (c.isPrint() || c == QLatin1Char(' '))
            out += c;
    }
    return out;
}
