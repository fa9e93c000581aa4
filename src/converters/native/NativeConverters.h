#pragma once

#include "core/StepContext.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <memory>
#include <optional>
#include <stop_token>

class QTextDocument;

// The in-process converters: comic and PDF pages, images and icons, video
// frames, PDF text with text recognition, document layout to PDF.
namespace ConversionEngine {

void convertComicToPDF(const QString &input, const QString &output, const QString &extractor,
                       const StepContext &context);
void convertPDFToComic(const QString &input, const QString &output, const QString &packer,
                       const StepContext &context);

const QHash<QString, QString> &imageMIMETypes();
void writeImage(const QImage &image, const QString &output, const QString &format, double quality);
// The picture an image step reads from `input`; nothing, with `error` saying why, when it cannot be read.
std::optional<QImage> loadImage(const QString &input, QString *error = nullptr);
void grabVideoFrame(const QString &input, const QString &output, const QString &target, const StepContext &context);
void convertToICNS(const QString &input, const QString &output, const std::optional<QString> &transcoder,
                   const StepContext &context);
void convertToICO(const QString &input, const QString &output, const StepContext &context);
void convertImageToHTML(const QString &from, const QString &input, const QString &output,
                        const std::optional<QString> &transcoder, const StepContext &context);

void convertPDFToText(const QString &input, const QString &output, bool markdown, const StepContext &context);
QString recognizeText(const QImage &image);

} // namespace ConversionEngine

// Lays a document out as PDF (txt, html, rtf, docx, odt, doc, ...). Runs on
// the calling thread; layouts are made one at a time.
namespace DocumentPDFRenderer {
// Reads the document as `format` (plain text for any format without a reader
// of its own, styled in the documents' default font at 11 points in black).
// Throws PlatformError with the reader's message, or CancellationError once
// `stopToken` fires while the document is read.
std::unique_ptr<QTextDocument> load(const QString &input, const QString &format, std::stop_token stopToken = {});
// Throws CancellationError, leaving no output, once `stopToken` fires: it is
// checked while reading, between stretches of the layout and between pages.
// Tables nested too deep to lay out as tables are laid out as plain
// paragraphs, and `log` gets a line saying so; so does each picture that
// cannot be read and is left out.
void render(const QString &input, const QString &format, const QString &output, std::stop_token stopToken = {},
            const LogCallback &log = {});
} // namespace DocumentPDFRenderer
