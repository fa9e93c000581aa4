#include "platform/pdf/PdfPageTree.h"

#include <QFile>
#include <QLocale>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <set>
#include <vector>

namespace PdfPageTree {

namespace {

QString number(qint64 value)
{
    return QLocale::system().toString(value);
}

// Walks the tree from its root, each indirect node at most once. A node with
// /Kids is a branch, anything else a page, as Qt PDF reads them.
Verdict walk(QPDFObjectHandle root)
{
    using Outcome = Verdict::Outcome;
    if (!root.isDictionary())
        return {Outcome::sound, 0, {}};
    if (!root.hasKey("/Kids"))
        return {Outcome::sound, 1, {}};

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
        const int count = kids.getArrayNItems();
        for (int i = 0; i < count; ++i) {
            QPDFObjectHandle kid = kids.getArrayItem(i);
            if (!kid.isDictionary())
                continue;
            if (kid.isIndirect() && !seen.insert(kid.getObjGen()).second)
                return {Outcome::refused, 0, QStringLiteral("its page tree lists the same part more than once")};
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

Verdict inspect(const QString &path)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(path).constData());
        return walk(pdf.getRoot().getKey("/Pages"));
    } catch (const std::exception &) {
        return {};
    }
}

Verdict inspect(const QByteArray &bytes)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("document", bytes.constData(), size_t(bytes.size()));
        return walk(pdf.getRoot().getKey("/Pages"));
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace PdfPageTree
