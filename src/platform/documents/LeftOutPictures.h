#pragma once

#include <QString>
#include <QStringList>
#include <QTextDocument>

// The pictures a reader could not read and left out of a document, kept
// with the document, so that whoever lays it out can say so.
namespace LeftOutPictures {

// Notes a picture by the name the document gives it (a file or part name),
// or by none when the document holds it without one.
void add(QTextDocument &document, const QString &name);

// The pictures noted, in the order they were met.
QStringList of(const QTextDocument &document);

} // namespace LeftOutPictures
