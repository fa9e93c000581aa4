#include "platform/pdf/PdfPageTree.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <set>
#include <vector>

namespace PdfPageTree {

namespace {

// Every node and every /Kids array takes some bytes of the file: an honest
// PDF, even with its pages packed into compressed object streams, spends
// several bytes on each page. A tree with more of them than the file has
// bytes repeats itself somewhere, or unpacks from a compressed stream.
constexpr qint64 minimumVisitLimit = 1024;

// How many nodes are visited between two questions whether to stop.
constexpr qint64 stopCheckEvery = 1024;

QString number(qint64 value)
{
    return QLocale::system().toString(value);
}

QString repeats()
{
    return QStringLiteral("its page tree lists the same part more than once");
}

// Walks the tree from its root, each indirect node and each indirect /Kids
// array at most once. A node with /Kids is a branch, anything else a page, as
// Qt PDF reads them. Direct nodes cannot be shared, but a compressed stream
// can hold a great many of them: every node and array visited counts against
// what a file of `fileBytes` can hold.
Verdict walk(QPDFObjectHandle root, qint64 fileBytes, const std::function<bool()> &stopRequested)
{
    using Outcome = Verdict::Outcome;
    if (!root.isDictionary())
        return {Outcome::sound, 0, {}};
    if (!root.hasKey("/Kids"))
        return {Outcome::sound, 1, {}};

    const qint64 visitLimit = std::max(minimumVisitLimit, fileBytes);
    qint64 visits = 1;
    std::set<QPDFObjGen> seen;
    if (root.isIndirect())
        seen.insert(root.getObjGen());
    std::vector<QPDFObjectHandle> branches{root};
    qint64 pages = 0;
    while (!branches.empty()) {
        QPDFObjectHandle branch = branches.back();
        branches.pop_back();
        QPDFObjectHandle kids = branch.getKey("/Kids");
        if (!kids.isArray())
            continue;
        if (kids.isIndirect() && !seen.insert(kids.getObjGen()).second)
            return {Outcome::refused, 0, repeats()};
        ++visits;
        const int count = kids.getArrayNItems();
        for (int i = 0; i < count; ++i) {
            if (++visits > visitLimit)
                return {Outcome::refused, 0,
                        QStringLiteral("its page tree lists more parts than a file of %1 can hold")
                            .arg(QLocale::system().formattedDataSize(fileBytes, 1,
                                                                     QLocale::DataSizeTraditionalFormat))};
            if (visits % stopCheckEvery == 0 && stopRequested && stopRequested())
                return {Outcome::stopped, 0, {}};
            QPDFObjectHandle kid = kids.getArrayItem(i);
            if (!kid.isDictionary())
                continue;
            if (kid.isIndirect() && !seen.insert(kid.getObjGen()).second)
                return {Outcome::refused, 0, repeats()};
            if (kid.hasKey("/Kids"))
                branches.push_back(kid);
            else
                ++pages;
        }
    }
    long long declared = 0;
    if (root.getKey("/Count").getValueAsInt(declared) && declared > pages)
        return {Outcome::refused, 0,
                QStringLiteral("it claims %1 pages but holds %2").arg(number(declared), number(pages))};
    return {Outcome::sound, pages, {}};
}

} // namespace

Verdict inspect(const QString &path, const std::function<bool()> &stopRequested)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(path).constData());
        return walk(pdf.getRoot().getKey("/Pages"), QFileInfo(path).size(), stopRequested);
    } catch (const std::exception &) {
        return {};
    }
}

Verdict inspect(const QByteArray &bytes, const std::function<bool()> &stopRequested)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("document", bytes.constData(), size_t(bytes.size()));
        return walk(pdf.getRoot().getKey("/Pages"), bytes.size(), stopRequested);
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace PdfPageTree
