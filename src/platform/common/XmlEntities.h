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
// A declaration inside a comment of the internal subset is none.
bool declared(const QByteArray &xml);

// True when the internal subset of `xml` holds nothing but comments and
// general entities that stand for plain strings (no "&", "%" or "<" in
// their text), at most 64 of them, whose references in the document expand
// to at most 64 KiB in all: a drawing program's names for its namespaces.
// Parameter entities, external entities and entities made of entities are
// not plain; a document without a subset has nothing to expand.
bool plainStrings(const QByteArray &xml);

// The one line given for such a document.
QString refusal();

} // namespace XmlEntities
