#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#if __cplusplus >= 202002L
#include <stop_token>
#endif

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

// `stopRequested`, asked now and then during the walk, ends the check with
// the outcome `stopped` when it answers true.
Verdict inspect(const QString &path, const std::function<bool()> &stopRequested = {});
// The same check of a document already read into memory.
Verdict inspect(const QByteArray &bytes, const std::function<bool()> &stopRequested = {});

// The check's own source is built as C++17 (qpdf's headers need it with
// clang); callers hand their stop token through these.
#if __cplusplus >= 202002L
inline Verdict inspect(const QString &path, std::stop_token stopToken)
{
    return inspect(path, std::function<bool()>([stopToken] { return stopToken.stop_requested(); }));
}
inline Verdict inspect(const QByteArray &bytes, std::stop_token stopToken)
{
    return inspect(bytes, std::function<bool()>([stopToken] { return stopToken.stop_requested(); }));
}
#endif

} // namespace PdfPageTree
