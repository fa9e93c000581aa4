#pragma once

#include <QByteArray>
#include <QString>

#include <stop_token>

// Checks the page tree of a PDF before a reader that trusts it gets the file.
// Qt PDF counts and finds pages through the tree's /Kids and /Count, so a tree
// that lists one node many times makes a few kilobytes pass for millions of
// pages. The objects are read with qpdf, which finds them through the
// cross-reference tables or streams, object streams and, in a damaged file, a
// scan. Each indirect node and each indirect /Kids array is visited once, and
// the walk ends as soon as it has met more nodes than the file has bytes, so
// the check costs what the file holds.
namespace PdfPageTree {

struct Verdict {
    enum class Outcome {
        sound,   // the tree holds `pageCount` pages, each listed once
        refused, // the tree must not reach the reader: `refusal` says why
        unread,  // the file could not be read here (missing, not a PDF, a password)
        stopped, // the stop token fired before the check ended
    };
    Outcome outcome = Outcome::unread;
    qint64 pageCount = 0;
    // The end of a sentence: "its page tree lists the same part more than once".
    QString refusal;
};

Verdict inspect(const QString &path, std::stop_token stopToken = {});
// The same check of a document already read into memory.
Verdict inspect(const QByteArray &bytes, std::stop_token stopToken = {});

} // namespace PdfPageTree
