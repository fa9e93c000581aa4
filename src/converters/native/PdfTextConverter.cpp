// PDF to plain text or Markdown: each page's text layer, and text recognition
// for pages that have none.
#include "core/EngineMemoryBounds.h"
#include "converters/native/NativeConverters.h"

#include "core/AppPaths.h"
#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "core/process/CommandRunner.h"
#include "converters/native/PdfPageImage.h"
#include "converters/native/PdfTextPlan.h"
#include "platform/pdf/PdfAccess.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QThread>

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace ConversionEngine {

namespace {

// Scanned pages are read at this size of their longer side.
constexpr int recognitionLongSide = 2400;

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimBlanks(const QString &line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isBlank(line[start]))
        ++start;
    while (end > start && isBlank(line[end - 1]))
        --end;
    return line.mid(start, end - start);
}

// Markup inside a line that would make the PDF's text more than text when
// pandoc reads it: raw HTML ("<"), links, pictures, footnotes and spans
// ("[", "]"), code with raw attributes ("`"), and raw TeX or an escape of
// our own escapes ("\\"). Each is escaped wherever it stands.
QString escapeMarkup(const QString &text)
{
    static const QString special = QStringLiteral("\\<[]`");
    QString escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        if (special.contains(c))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return escaped;
}

// One page of text as Markdown lines: trimmed, with line starts that Markdown
// would read as structure (headings, quotes, lists, tables) escaped.
QString markdownLines(const QString &pageText)
{
    QStringList lines;
    QString current;
    for (const QChar c : pageText) {
        if (isLineBreak(c)) {
            lines.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    lines.append(current);

    for (QString &line : lines) {
        line = trimBlanks(line);
        if (line.isEmpty())
            continue;
        // The first character as a code point: numerals outside the basic
        // plane (mathematical digits and the like) count as numbers too.
        const char32_t first = QStringView(line).first(std::min<qsizetype>(2, line.size())).toUcs4().front();
        const bool structure = first < 0x80 && QByteArrayView("#>*+-|").contains(char(first));
        const bool numbered = QChar::isNumber(first) && line.contains(QStringLiteral(". "));
        line = escapeMarkup(line);
        if (structure || numbered)
            line.prepend(QLatin1Char('\\'));
    }
    return lines.join(QLatin1Char('\n'));
}

void writeText(const QString &output, const QString &text)
{
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly))
        throw PlatformError(QStringLiteral("“%1” could not be written: %2").arg(QFileInfo(output).fileName(), file.errorString()));
    file.write(text.toUtf8());
    if (!file.commit())
        throw PlatformError(QStringLiteral("“%1” could not be written: %2").arg(QFileInfo(output).fileName(), file.errorString()));
}

// Qt PDF lets one document of a process work at a time, so the pages of a
// long document are shared with helper processes, each taking a run of the
// later pages while this process reads the first run itself. A long document
// gets its helpers at once; for a shorter one this process first reads a few
// pages to learn whether what a page costs pays for a helper's start.
constexpr int probePages = 2;

// The text layers of one run of pages from the helper; no value when it
// could not give them (this process then reads those pages itself).
std::optional<QStringList> helperPageTexts(const QString &input, PdfTextPlan::Run run, std::stop_token stopToken)
{
    CommandResult result;
    try {
        result = CommandRunner::run(AppPaths::helperDirectory() + QStringLiteral("/pdfpagetext"),
                                    {input, QString::number(run.first), QString::number(run.end)}, std::nullopt, {},
                                    {}, stopToken, ChildEnvironment::engine(),
                                    EngineMemoryBounds::optionsFor(QStringLiteral("pdfpagetext")));
    } catch (const PlatformError &) {
        return std::nullopt;
    }
    if (result.exitCode != 0)
        return std::nullopt;
    const QJsonDocument json = QJsonDocument::fromJson(result.output.toUtf8());
    const QJsonArray pages = json.array();
    if (!json.isArray() || pages.size() != run.end - run.first)
        return std::nullopt;
    QStringList texts;
    for (const QJsonValue &page : pages) {
        if (!page.isString())
            return std::nullopt;
        texts.append(page.toString());
    }
    return texts;
}

// The helper processes of one conversion, one run of pages each. An answer
// is taken when it is there, never waited for: this process reads the pages
// of a run whose helper has not answered yet itself, and stops that helper
// once it has read them all. A helper that starts slowly on a busy machine
// thus never delays the conversion, it only fails to speed it up.
class HelperReaders {
public:
    HelperReaders(const QString &input, const QList<PdfTextPlan::Run> &runs, std::stop_token cancellation)
        : m_stops(size_t(runs.size()))
    {
        for (qsizetype k = 0; k < runs.size(); ++k)
            m_answers.push_back(
                std::async(std::launch::async, helperPageTexts, input, runs[k], m_stops[size_t(k)].get_token()));
        m_cancellation.emplace(std::move(cancellation), [this] { stopAll(); });
    }
    HelperReaders(const HelperReaders &) = delete;
    HelperReaders &operator=(const HelperReaders &) = delete;
    // Helpers still at work are not needed any more; the answers' end waits
    // for them to be gone.
    ~HelperReaders() { stopAll(); }

    bool answered(qsizetype helper) const
    {
        const auto &answer = m_answers[size_t(helper)];
        return answer.valid() && answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    // Once, after answered(): the run's texts, or none when the helper failed.
    std::optional<QStringList> take(qsizetype helper) { return m_answers[size_t(helper)].get(); }
    void stop(qsizetype helper) { m_stops[size_t(helper)].request_stop(); }

private:
    void stopAll()
    {
        for (std::stop_source &stop : m_stops)
            stop.request_stop();
    }

    std::vector<std::stop_source> m_stops;
    std::vector<std::future<std::optional<QStringList>>> m_answers;
    std::optional<std::stop_callback<std::function<void()>>> m_cancellation;
};

} // namespace

QString recognizeText(const QImage &image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return {};
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);

    // Tesseract runs parts of a page on OpenMP teams whose threads spin
    // while they wait: beside other work they burn many times the page's
    // CPU time and can take minutes, and on a quiet machine they gain
    // nothing. No parallel region gets more than the thread that enters it.
    omp_set_max_active_levels(0);
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng", tesseract::OEM_DEFAULT) != 0)
        throw ConversionFailure::commandFailed(QStringLiteral("Tesseract"),
                                               QStringLiteral("The English text recognition data could not be loaded."));
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    const int dpi = int(std::lround(image.dotsPerMeterX() * 0.0254));
    if (dpi >= 70 && dpi <= 2400)
        api.SetSourceResolution(dpi);
    if (api.Recognize(nullptr) != 0)
        throw ConversionFailure::commandFailed(QStringLiteral("Tesseract"), QStringLiteral("Text recognition failed."));

    // One line of text per recognized line, in reading order.
    QStringList lines;
    std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
    if (iterator) {
        do {
            std::unique_ptr<char[]> text(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text)
                continue;
            QString line = QString::fromUtf8(text.get());
            while (!line.isEmpty() && isLineBreak(line.back()))
                line.chop(1);
            lines.append(line);
        } while (iterator->Next(tesseract::RIL_TEXTLINE));
    }
    api.End();
    return lines.join(QLatin1Char('\n'));
}

void convertPDFToText(const QString &input, const QString &output, bool markdown, const StepContext &context)
{
    QElapsedTimer clock;
    clock.start();
    PdfAccess document;
    const bool opened = document.open(input, nullptr, context.stopToken);
    context.checkCancellation();
    if (!opened)
        throw ConversionFailure::unreadablePDF(input, document.refusal());
    const double openSeconds = double(clock.nsecsElapsed()) / 1e9;

    const int pageCount = document.pageCount();
    // Until the plan is made every page is read here; runs[0] is this
    // process's own, runs[k] is meant for helper k - 1.
    QList<PdfTextPlan::Run> runs{{0, pageCount}};
    bool planned = false;
    std::optional<HelperReaders> helpers;
    auto startHelpers = [&](const QList<PdfTextPlan::Run> &plan) {
        planned = true;
        runs = plan;
        if (runs.size() > 1)
            helpers.emplace(input, runs.mid(1), context.stopToken);
    };
    const int cores = PdfTextPlan::cores();
    context.checkCancellation();
    if (PdfTextPlan::planAhead(pageCount))
        startHelpers(PdfTextPlan::splitAhead(pageCount, cores));
    std::optional<QStringList> runTexts;
    qsizetype runIndex = 0;
    double layerSeconds = 0;
    int layersRead = 0;

    QStringList pageTexts;
    int recognizedPages = 0;
    for (int i = 0; i < pageCount; ++i) {
        context.checkCancellation();
        if (!planned && layersRead >= probePages) {
            const double pageSeconds = layerSeconds / layersRead;
            startHelpers(PdfTextPlan::split(i, pageCount, pageSeconds,
                                            PdfTextPlan::helperStartSeconds(openSeconds, pageSeconds), cores));
        }
        if (runIndex + 1 < runs.size() && runs[runIndex + 1].first == i) {
            // The run before is read: its helper, if it has not answered, is
            // not needed any more.
            if (runIndex > 0)
                helpers->stop(runIndex - 1);
            ++runIndex;
            runTexts.reset();
        }
        if (runIndex > 0 && !runTexts && helpers->answered(runIndex - 1))
            runTexts = helpers->take(runIndex - 1);
        QString layer;
        if (runTexts) {
            layer = runTexts->at(i - runs[runIndex].first);
        } else {
            clock.restart();
            layer = document.pageText(i);
            layerSeconds += double(clock.nsecsElapsed()) / 1e9;
            ++layersRead;
        }
        // The text layer ends its lines with CR LF: one line break each.
        QString text = layer.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
        if (text.isEmpty()) {
            const QSizeF points = document.pageSize(i);
            QString refusal;
            QImage bitmap = PdfPageImage::render(document, i, recognitionLongSide, &refusal);
            context.checkCancellation();
            if (!refusal.isEmpty())
                throw ConversionFailure::documentTooLarge(input, refusal);
            if (!bitmap.isNull()) {
                const double scale = double(recognitionLongSide) / std::max(points.width(), points.height());
                const int dotsPerMeter = int(std::lround(scale * 72.0 / 0.0254));
                bitmap.setDotsPerMeterX(dotsPerMeter);
                bitmap.setDotsPerMeterY(dotsPerMeter);
                const QString recognized = recognizeText(bitmap);
                // White space alone is no text: the page stays empty.
                if (!recognized.trimmed().isEmpty()) {
                    text = recognized;
                    ++recognizedPages;
                }
            }
        }
        pageTexts.append(text);
        context.reportProgress(double(i + 1) / double(std::max(pageCount, 1)));
    }

    bool anyText = false;
    for (const QString &text : pageTexts)
        anyText = anyText || !text.isEmpty();
    if (!anyText)
        throw ConversionFailure::noText(input);

    if (recognizedPages > 0)
        context.logLine(QStringLiteral("Text recognition read ") + QString::number(recognizedPages)
                        + QStringLiteral(" scanned page") + (recognizedPages == 1 ? QString() : QStringLiteral("s")));

    QString result;
    if (!markdown) {
        result = pageTexts.join(QStringLiteral("\n\n\f\n\n")) + QLatin1Char('\n');
    } else {
        QStringList pages;
        for (const QString &text : pageTexts)
            pages.append(markdownLines(text));
        QString title = QFileInfo(input).fileName();
        const qsizetype dot = title.lastIndexOf(QLatin1Char('.'));
        if (dot > 0)
            title.truncate(dot);
        result = QStringLiteral("# ") + escapeMarkup(title) + QStringLiteral("\n\n") + pages.join(QStringLiteral("\n\n---\n\n")) + QLatin1Char('\n');
    }
    writeText(output, result);
}

} // namespace ConversionEngine
