#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Sections of an OpenDocument text ("text:section") are containers that
// some readers skip together with everything inside (Debian's pandoc 2.17
// loses their headings and paragraphs). unwrapped() gives a copy of the
// document in which every section's content stands in its place without the
// section around it.
namespace OdtSections {

// The document with its sections unwrapped; nothing when it has none or
// cannot be read as an OpenDocument package. A document that must not be
// read on (its content declares XML entities) gives nothing and says why in
// `refusal`.
std::optional<QByteArray> unwrapped(const QByteArray &odt, QString *refusal = nullptr);

// The same for a content.xml: nothing when it holds no section or declares
// XML entities.
std::optional<QByteArray> unwrappedContent(const QByteArray &content);

} // namespace OdtSections
