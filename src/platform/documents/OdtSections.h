#pragma once

#include <QByteArray>
#include <optional>

// Sections of an OpenDocument text ("text:section") are containers that
// some readers skip together with everything inside (Debian's pandoc 2.17
// loses their headings and paragraphs). unwrapped() gives a copy of the
// document in which every section's content stands in its place without the
// section around it.
namespace OdtSections {

// The document with its sections unwrapped; nothing when it has none or
// cannot be read as an OpenDocument package.
std::optional<QByteArray> unwrapped(const QByteArray &odt);

// The same for a content.xml: nothing when it holds no section.
std::optional<QByteArray> unwrappedContent(const QByteArray &content);

} // namespace OdtSections
