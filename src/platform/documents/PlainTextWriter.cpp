/*
 * Flattens a document to UTF-8 text, one line per block, with list items indented and led by their
 * label, always ending in a newline.
 */
#include "PlainTextWriter.h"

#include "ListNumbering.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

QByteArray PlainTextWriter::write(const QTextDocument &doc)
{
    QString text;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        if (const QTextList *list = b.textList()) {
            // Four spaces per indent level past the first, at most eight levels: indent 3 gives 8
            // spaces.
            text += QString(4 * std::clamp(list->format().indent() - 1, 0, 8), QLatin1Char(' '));
            text += ListNumbering::label(b) + QLatin1Char(' ');
        }
        QString line = b.text();
        line.replace(QChar::Nbsp, QLatin1Char(' '));
        line.replace(QChar::LineSeparator, QLatin1Char('\n'));
        line.remove(QChar(QChar::ObjectReplacementCharacter));
        text += line;
    }
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    return text.toUtf8();
}
