#pragma once

#include <QString>

// Whether a document's bytes are what its kind is made of, judged before any
// reader opens it: engines read a document by its bytes, and would turn
// random bytes or a cut-off download into a page of garbage rather than say
// it is damaged.
namespace DocumentForms {

// Throws ConversionFailure::damagedDocument when `document`, named as a
// `format` document (its extension), is neither the container that kind is
// packed in (a zip for DOCX, XLSX, ODT, EPUB and their kin, a compound file
// for DOC, XLS, PPT and MSG) nor a form an engine reads under that name: the
// other container (an encrypted DOCX is a compound file, a DOCX is often
// renamed DOC), a text form (RTF, HTML or CSV saved as DOC or XLS) or the
// older Word and Excel files that came before compound files. Other formats
// pass, left for their readers to judge.
void checkDeclaredForm(const QString &document, const QString &format);

// The name by which Velmora's own document readers are called in a refusal.
QString ownReaders();

// Everything checked before a reader — `engine`, its name as shown — takes
// `document` of `format`: checkDeclaredForm(), then
// ArchiveSafety::checkPackedDocument().
void checkBeforeReading(const QString &document, const QString &format, const QString &engine);

} // namespace DocumentForms
