#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// pandoc writes a document's text into reStructuredText and Org as it
// stands, so text that reads as markup there (".. raw:: html" with a
// ":file:" option, "#+SETUPFILE:") would act when the result is rendered.
// This pandoc Lua filter marks such text as text while the document is
// still a tree, where text and the markup pandoc writes itself are told
// apart: an explicit markup start at the beginning of any run of text in
// reStructuredText gets a backslash, a word starting "#+" in Org a zero-width
// space, and raw passages in the target's own markup become literal text.
// Literal blocks of reStructuredText are text already; in Org's blocks a
// line that would end the block gets Org's own escape, a comma, and a word
// starting an inline source block or call ("src_", "call_") a zero-width space.
namespace PandocTextFilter {

// The filter for pandoc's writer `writer`, or nothing when that markup
// needs none.
std::optional<QByteArray> forWriter(const QString &writer);

} // namespace PandocTextFilter
