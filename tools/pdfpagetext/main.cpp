// pdfpagetext FILE FIRST END: the text layer of pages FIRST to END - 1 of a
// PDF, as a JSON array of strings on standard output.
//
// Qt PDF lets only one document of a process work at a time, so the PDF to
// text converter reads a long document through several of these at once.
#include "platform/pdf/PdfAccess.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <cstdio>

#include <malloc.h>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "pdfpagetext: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Each page's text comes with thousands of small selection rectangles,
    // all freed again before the next page. The C library would give that
    // memory back to the system after every page and fault it in again for
    // the next one; this process is short-lived, so it keeps what it freed.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4)
        return fail(QStringLiteral("usage: pdfpagetext FILE FIRST END"));

    PdfAccess document;
    QString error;
    if (!document.open(arguments[1], &error))
        return fail(error);
    bool firstOk = false;
    bool endOk = false;
    const int first = arguments[2].toInt(&firstOk);
    const int end = arguments[3].toInt(&endOk);
    if (!firstOk || !endOk || first < 0 || end < first || end > document.pageCount())
        return fail(QStringLiteral("the page range is not in the document"));

    QJsonArray pages;
    for (int index = first; index < end; ++index)
        pages.append(document.pageText(index));
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly) || out.write(QJsonDocument(pages).toJson(QJsonDocument::Compact)) < 0
        || !out.flush())
        return fail(QStringLiteral("the text could not be written"));
    return 0;
}
