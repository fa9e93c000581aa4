// Writes the seed corpus of the readers' fuzz targets: tables with merged
// cells, code pages, notes, text boxes, tracked changes and lists in each
// format that has them, so fuzzing starts from the shapes that once broke
// the readers.
//   fuzz_seeds CORPUS_PREFIX
// writes CORPUS_PREFIX<Reader>/<case>.<format>, e.g. fuzz_corpus_Docx/…

#include "../ContentFixtures.h"
#include "../TableFixtures.h"
#include "platform/documents/DocWriter.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <cstdio>

namespace {

QString readerOf(const QString &format)
{
    if (format == QLatin1String("docx")) return QStringLiteral("Docx");
    if (format == QLatin1String("odt")) return QStringLiteral("Odt");
    if (format == QLatin1String("wordml")) return QStringLiteral("Wordml");
    if (format == QLatin1String("rtf")) return QStringLiteral("Rtf");
    if (format == QLatin1String("doc")) return QStringLiteral("Doc");
    return {};
}

bool writeSeed(const QString &prefix, const QString &name, const QString &format, const QByteArray &bytes)
{
    const QString folder = prefix + readerOf(format);
    if (!QDir().mkpath(folder))
        return false;
    QString file = name;
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    QFile f(folder + QLatin1Char('/') + file + QLatin1Char('.') + format);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A Word 97 document with lists, a table and raised text, as our own writer
// makes it: the .doc reader's target has no other way to a valid file.
QByteArray wordDocument()
{
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("Heading"));
    for (const auto style : {QTextListFormat::ListDecimal, QTextListFormat::ListLowerAlpha, QTextListFormat::ListDisc}) {
        c.insertBlock();
        QTextListFormat lf;
        lf.setStyle(style);
        lf.setNumberSuffix(QStringLiteral(")"));
        c.createList(lf);
        c.insertText(QStringLiteral("First item"));
        c.insertBlock();
        c.insertText(QStringLiteral("Second item"));
    }
    c.insertBlock(QTextBlockFormat());
    QTextCharFormat raised;
    raised.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    c.insertText(QStringLiteral("Body"));
    c.insertText(QStringLiteral("1"), raised);
    QTextTable *table = c.insertTable(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            table->cellAt(r, col).firstCursorPosition().insertText(QStringLiteral("c%1%2").arg(r).arg(col));
    table->mergeCells(0, 0, 2, 2);
    bool ok = false;
    return DocWriter::write(doc, &ok);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds CORPUS_PREFIX\n");
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    for (const TableFixtures::Case &c : TableFixtures::mergedTables())
        ok = writeSeed(prefix, QString::fromLatin1(c.name), c.format, c.bytes) && ok;
    for (const auto &group : {ContentFixtures::codePages(), ContentFixtures::notes(), ContentFixtures::textBoxes(),
                              ContentFixtures::trackedChanges(), ContentFixtures::listLabels(),
                              ContentFixtures::paragraphDetails()})
        for (const ContentFixtures::Sample &s : group)
            ok = writeSeed(prefix, QString::fromLatin1(s.name), s.format, s.bytes) && ok;
    ok = writeSeed(prefix, QStringLiteral("lists and table"), QStringLiteral("doc"), wordDocument()) && ok;
    if (!ok) {
        std::fprintf(stderr, "fuzz_seeds: cannot write the seed corpus\n");
        return 1;
    }
    return 0;
}
