#pragma once

#include <QByteArray>

// Small word-processing files built from a fragment of markup, for tests
// that need one feature of a format and nothing else.
namespace DocumentPackages {

// A .docx whose w:body holds `body`. The prefixes w, r, wp, a, pic, wps, mc
// and v are declared. `footnotes` and `endnotes` are the w:footnote /
// w:endnote elements of those parts, `numbering` the inside of w:numbering;
// each part is left out when empty.
QByteArray docx(const QByteArray &body, const QByteArray &footnotes = {}, const QByteArray &endnotes = {},
                const QByteArray &numbering = {});
// A Word 2003 XML document (w, wx, aml and v declared) whose w:body holds
// `body`; `lists` is the inside of w:lists.
QByteArray wordml(const QByteArray &body, const QByteArray &lists = {});
// An .odt whose office:text holds `body` (office, text, table, style, fo,
// draw, svg and xlink declared); `automaticStyles` is the inside of
// office:automatic-styles.
QByteArray odt(const QByteArray &body, const QByteArray &automaticStyles = {});

} // namespace DocumentPackages
