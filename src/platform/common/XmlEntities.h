#pragma once

#include <QByteArray>
#include <QString>

// Office documents, Word XML, property lists and pictures never declare
// entities of their own, while a small file that declares one and refers to
// it millions of times expands into gigabytes of text in whoever reads it.
// Every XML document Velmora parses itself is first asked this, and one that
// declares entities is refused; a document type declaration without any
// still reads.
namespace XmlEntities {

// True when the prolog of `xml` declares entities (only the prolog is read).
bool declared(const QByteArray &xml);

// The one line given for such a document.
QString refusal();

} // namespace XmlEntities
