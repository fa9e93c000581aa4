// The cost of the package check that runs before every reader of a packed
// document: each part inflated once through a small buffer and counted. An
// honest large DOCX (60 MiB of varied text and 20 MiB of pictures, which
// hardly compress) and an EPUB of 400 chapters, the check timed over the
// whole file; inflated_MiB_per_s is the rate over the parts' content.
#include "converters/engines/ArchiveSafety.h"
#include "platform/documents/ZipWriter.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

QByteArray noise(qsizetype bytes, quint32 seed)
{
    QList<quint32> words((bytes + 3) / 4);
    QRandomGenerator(seed).fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), bytes);
}

// Paragraphs of words drawn from a small vocabulary: text that compresses
// about as well as a real document's.
QByteArray paragraphs(qsizetype bytes, const QByteArray &open, const QByteArray &close, quint32 seed)
{
    static const QList<QByteArray> vocabulary = {"the", "quarterly", "report", "shows", "zebra", "counts", "rising",
                                                 "in", "every", "region", "while", "okapi", "numbers", "held",
                                                 "steady", "across", "northern", "parks", "and", "reserves"};
    QRandomGenerator random(seed);
    QByteArray out;
    out.reserve(bytes + 1024);
    while (out.size() < bytes) {
        out += open;
        for (int word = 0; word < 40; ++word)
            out += vocabulary[random.bounded(int(vocabulary.size()))] + ' ';
        out += close;
    }
    return out;
}

struct Fixture {
    QTemporaryDir dir;
    QString docx;
    QString epub;
    quint64 docxContent = 0;
    quint64 epubContent = 0;
    Fixture()
    {
        ZipWriter word;
        auto add = [](ZipWriter &zip, quint64 &content, const QString &name, const QByteArray &data, bool stored = false) {
            zip.add(name, data, stored);
            content += quint64(data.size());
        };
        add(word, docxContent, "[Content_Types].xml", "<Types/>");
        add(word, docxContent, "word/document.xml",
            paragraphs(qsizetype(60) << 20, "<w:p><w:r><w:t>", "</w:t></w:r></w:p>", 1));
        for (int picture = 0; picture < 10; ++picture)
            add(word, docxContent, QStringLiteral("word/media/image%1.jpeg").arg(picture), noise(2 << 20, picture));
        docx = dir.filePath("report.docx");
        write(docx, word.finish());

        ZipWriter book;
        add(book, epubContent, "mimetype", "application/epub+zip", true);
        for (int chapter = 0; chapter < 400; ++chapter)
            add(book, epubContent, QStringLiteral("OEBPS/chapter%1.xhtml").arg(chapter),
                paragraphs(100 << 10, "<p>", "</p>", quint32(chapter)));
        epub = dir.filePath("book.epub");
        write(epub, book.finish());
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    static Fixture &shared()
    {
        static Fixture fixture;
        return fixture;
    }
};

void check(benchmark::State &state, const QString &document, quint64 content)
{
    for (auto _ : state)
        ArchiveSafety::checkPackedDocument(document, QStringLiteral("LibreOffice"));
    state.counters["file_MiB"] = double(QFile(document).size()) / (1 << 20);
    state.counters["content_MiB"] = double(content) / (1 << 20);
    state.counters["inflated_MiB_per_s"] =
        benchmark::Counter(double(content) / (1 << 20), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CheckLargeDocx(benchmark::State &state)
{
    check(state, Fixture::shared().docx, Fixture::shared().docxContent);
}
BENCHMARK(BM_CheckLargeDocx)->Unit(benchmark::kMillisecond);

void BM_CheckEpubOfManyChapters(benchmark::State &state)
{
    check(state, Fixture::shared().epub, Fixture::shared().epubContent);
}
BENCHMARK(BM_CheckEpubOfManyChapters)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
