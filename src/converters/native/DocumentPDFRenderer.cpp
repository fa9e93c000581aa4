// Text and word-processor documents laid out on PDF pages.
#include "converters/native/NativeConverters.h"
#include "converters/engines/DocumentForms.h"

#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "core/OutputFiles.h"
#include "platform/documents/DocumentDefaults.h"
#include "platform/documents/DocumentReaders.h"
#include "platform/documents/LeftOutPictures.h"
#include "platform/documents/SandboxedTextDocument.h"
#include "platform/documents/TableNesting.h"
#include "platform/images/ImageLoader.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPainter>
#include <QFileInfo>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSet>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QUrl>
#include <QTextDocument>

#include <QtMath>

#include <algorithm>
#include <functional>
#include <mutex>

namespace DocumentPDFRenderer {

namespace {

// Margins on every side, in points.
constexpr double pageMargin = 54.0;

// Formats with a reader of their own; everything else is plain text.
bool hasOwnReader(const QString &format)
{
    static const QSet<QString> formats{
        QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("rtf"),    QStringLiteral("rtfd"),
        QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("odt"), QStringLiteral("wordml"),
        QStringLiteral("webarchive"),
    };
    return formats.contains(format);
}

QPageSize paperForLocale()
{
    return QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize(QPageSize::Letter)
                                                                       : QPageSize(QPageSize::A4);
}

void stylePlainText(QTextDocument &document)
{
    QFont font = DocumentDefaults::font();
    font.setPointSizeF(11.0);
    document.setDefaultFont(font);
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(Qt::black);
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    cursor.mergeCharFormat(format);
}

bool servesImage(const QVariant &resource)
{
    if (resource.userType() == QMetaType::QImage)
        return !resource.value<QImage>().isNull();
    if (resource.userType() == QMetaType::QPixmap)
        return true;
    if (resource.userType() == QMetaType::QByteArray)
        return !ImageLoader::fromData(resource.toByteArray()).isNull();
    return false;
}

// The log line for a picture left out. It names the picture by its file
// name, not the folder it was looked for in, nor the bytes of a data: address.
// A cid: address names another part of the e-mail the page was written
// from: the page holds the message's text only, so such a picture is not
// unreadable but simply not there.
QString leftOutLine(const QString &name)
{
    const QUrl url(name);
    if (url.scheme().compare(QLatin1String("cid"), Qt::CaseInsensitive) == 0 && !url.path().isEmpty())
        return QStringLiteral("Left out the picture “%1”: it is part of the email, and the email’s page does not "
                              "carry it")
            .arg(url.path().left(80));
    QString shown = url.scheme() == QLatin1String("data") ? QString() : url.fileName();
    if (shown.isEmpty() && url.scheme() != QLatin1String("data"))
        shown = name.left(80);
    return shown.isEmpty() ? QStringLiteral("Left out an embedded picture, which could not be read")
                           : QStringLiteral("Left out the picture “%1”, which could not be read").arg(shown);
}

// The log lines for the pictures left out: the first few by name, then one
// line for the rest, however many a document leaves out.
void logLeftOut(const LeftOutPictures &pictures, const LogCallback &log)
{
    for (const QString &name : pictures.names())
        log(leftOutLine(name));
    const qint64 more = pictures.count() - pictures.names().size();
    if (more == 1)
        log(QStringLiteral("… and 1 more picture was left out"));
    else if (more > 1)
        log(QStringLiteral("… and %1 more pictures were left out").arg(more));
}

// The size each picture of the document is shown at, the largest where it
// is shown more than once, told to the document before it decodes them: a
// picture shown small is decoded small. A picture shown once at its own
// size is decoded whole.
void noteShownSizes(QTextDocument &document, const std::function<void()> &checkStop)
{
    auto *sandboxed = qobject_cast<SandboxedTextDocument *>(&document);
    if (!sandboxed)
        return;
    QHash<QString, QSize> shown;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        checkStop();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QTextImageFormat image = format.toImageFormat();
            // A side the page does not give is the picture's own: unbounded.
            const QSize size(image.hasProperty(QTextFormat::ImageWidth) ? qCeil(image.width()) : 0,
                             image.hasProperty(QTextFormat::ImageHeight) ? qCeil(image.height()) : 0);
            const auto known = shown.constFind(image.name());
            if (known == shown.constEnd()) {
                shown.insert(image.name(), size);
                continue;
            }
            const auto larger = [](int a, int b) { return a <= 0 || b <= 0 ? 0 : std::max(a, b); };
            shown.insert(image.name(), QSize(larger(known->width(), size.width()), larger(known->height(), size.height())));
        }
    }
    for (auto it = shown.constBegin(); it != shown.constEnd(); ++it)
        sandboxed->setShownSize(QUrl(it.key()), *it);
}

// Pictures that the document itself cannot serve get a blank stand-in and
// are noted as left out. Without one, Qt's image handler would load the name
// as a file on its own, whatever folder it is in.
void sealImages(QTextDocument &document, const std::function<void()> &checkStop)
{
    noteShownSizes(document, checkStop);
    QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    QSet<QString> seen;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        checkStop();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            if (seen.contains(name))
                continue;
            seen.insert(name);
            const QUrl url(name);
            if (servesImage(document.resource(QTextDocument::ImageResource, url)))
                continue;
            document.addResource(QTextDocument::ImageResource, document.baseUrl().resolved(url), blank);
            LeftOutPictures::add(document, name);
        }
    }
}

// Each paragraph keeps the glyphs shaped while it was laid out, so that
// printing draws them as they are instead of shaping every line again.
void keepShapedGlyphs(QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
}

// Paragraphs longer than this are cut into pieces of about this length.
constexpr int longestParagraph = 16 * 1024;

// A paragraph of many megabytes (a message of one long line) is laid out as
// one piece: slowly, beyond what Qt's layout coordinates can hold, and
// without a point to stop at. Such paragraphs are cut, at a space where
// there is one near, into paragraphs of the same format.
void cutLongParagraphs(QTextDocument &document, const std::function<void()> &checkStop)
{
    QList<QTextBlock> longBlocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.length() > longestParagraph)
            longBlocks.append(block);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    // From the document's end backwards, so that earlier positions hold.
    for (auto it = longBlocks.crbegin(); it != longBlocks.crend(); ++it) {
        checkStop();
        const QTextBlock block = *it;
        const QString text = block.text();
        QList<int> cuts;
        for (int from = 0; text.size() - from > longestParagraph;) {
            int cut = from + longestParagraph;
            const int space = text.lastIndexOf(QLatin1Char(' '), cut);
            if (space > cut - 256)
                cut = space + 1;
            if (text.at(cut - 1).isHighSurrogate())
                --cut;
            cuts.append(cut);
            from = cut;
        }
        const QTextBlockFormat format = block.blockFormat();
        for (auto cut = cuts.crbegin(); cut != cuts.crend(); ++cut) {
            cursor.setPosition(block.position() + *cut);
            cursor.insertBlock(format, cursor.charFormat());
        }
    }
    cursor.endEditBlock();
}

// Preformatted lines (a web page's code) wrap at the page's width, as
// "pre-wrap" does, instead of reaching past it: one long line would
// otherwise make the whole document be scaled down to fit its width.
void wrapPreformattedLines(QTextDocument &document, const std::function<void()> &checkStop)
{
    QTextCursor cursor(&document);
    QTextBlockFormat wrapping;
    wrapping.setNonBreakableLines(false);
    int seen = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (++seen % 4096 == 0)
            checkStop();
        if (!block.blockFormat().nonBreakableLines())
            continue;
        cursor.setPosition(block.position());
        cursor.mergeBlockFormat(wrapping);
    }
}

// Lays the document out a stretch at a time, with `checkStop` called between
// stretches. Asking for the document's size or page count first would lay it
// all out in one call that nothing can stop; asking where each paragraph of
// the body lies makes Qt's layout go on only as far as that paragraph (a
// table of the body is one stretch).
void layOut(QTextDocument &document, const std::function<void()> &checkStop)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it) {
        const QTextBlock block = it.currentBlock();
        if (!block.isValid())
            continue;
        checkStop();
        layout->blockBoundingRect(block);
    }
}

// Draws the laid-out document page by page, as QTextDocument::print does,
// with `checkStop` called before each page.
void printPages(QTextDocument &document, QPdfWriter &writer, const std::function<void()> &checkStop)
{
    const QSizeF page = document.pageSize();
    const int pages = document.pageCount();
    QPainter painter(&writer);
    painter.scale(writer.width() / page.width(), writer.height() / page.height());
    QAbstractTextDocumentLayout::PaintContext context;
    // The document's own colours, whatever the application's palette says.
    context.palette = DocumentDefaults::palette();
    for (int index = 0; index < pages; ++index) {
        checkStop();
        if (index > 0)
            writer.newPage();
        const QRectF view(0, index * page.height(), page.width(), page.height());
        painter.save();
        painter.translate(0, -index * page.height());
        painter.setClipRect(view);
        context.clip = view;
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    painter.end();
}

} // namespace

std::unique_ptr<QTextDocument> load(const QString &input, const QString &format, std::stop_token stopToken)
{
    const bool plain = !hasOwnReader(format);
    QString error;
    // Plain text is read as the textutil stand-in reads it: by its byte-order
    // mark, else as UTF-8 when it is valid UTF-8, else as Latin-1. HTML that
    // declares no charset is read as UTF-8; a page's byte-order mark or
    // declared charset comes first.
    const bool html = format == QStringLiteral("html") || format == QStringLiteral("htm");
    std::unique_ptr<QTextDocument> document = DocumentReaders::read(input, plain ? QStringLiteral("txt") : format, &error,
                                                                    html ? QStringLiteral("UTF-8") : QString(), stopToken);
    if (!document && stopToken.stop_requested())
        throw CancellationError();
    if (!document)
        throw PlatformError(error.isEmpty() ? QStringLiteral("The file “%1” couldn’t be opened.").arg(QFileInfo(input).fileName())
                                            : error);
    if (plain)
        stylePlainText(*document);
    return document;
}

void render(const QString &input, const QString &format, const QString &output, std::stop_token stopToken,
            const LogCallback &log)
{
    auto checkStop = [&] {
        if (stopToken.stop_requested())
            throw CancellationError();
    };
    checkStop();
    DocumentForms::checkBeforeReading(input, format, DocumentForms::ownReaders());
    checkStop();
    std::unique_ptr<QTextDocument> document = load(input, format, stopToken);
    checkStop();
    cutLongParagraphs(*document, checkStop);
    if (const qsizetype deep = TableNesting::tablesToFlatten(*document); deep > TableNesting::flattenLimit)
        throw PlatformError(QStringLiteral("“%1” holds %2 tables nested too deep to lay out as tables; this converter "
                                           "lays out at most %3 such tables as plain paragraphs.")
                                .arg(QFileInfo(input).fileName())
                                .arg(deep)
                                .arg(TableNesting::flattenLimit));
    int bodyTables = 0;
    const int flattened =
        TableNesting::flatten(*document, TableNesting::layoutLimit, TableNesting::layoutBudget, checkStop, &bodyTables);
    if (flattened > bodyTables && log)
        log(QStringLiteral("Tables nested more than %1 deep (fewer where they hold much text) were laid out as "
                           "plain paragraphs")
                .arg(TableNesting::layoutLimit));
    if (bodyTables > 0 && log)
        log(QStringLiteral("Tables too large to lay out as one piece were laid out as plain paragraphs"));
    checkStop();
    wrapPreformattedLines(*document, checkStop);
    sealImages(*document, checkStop);
    if (log)
        logLeftOut(LeftOutPictures::of(*document), log);

    // Text layout shares font caches: one layout at a time.
    static std::mutex layoutMutex;
    const std::lock_guard<std::mutex> lock(layoutMutex);

    OutputFiles::removeExisting(output);
    try {
        QPdfWriter writer(output);
        writer.setCreator(QStringLiteral("Velmora"));
        writer.setPageLayout(QPageLayout(paperForLocale(), QPageLayout::Portrait,
                                         QMarginsF(pageMargin, pageMargin, pageMargin, pageMargin), QPageLayout::Point));

        // Lay the text out at the writer's resolution in the area inside the
        // margins, with no inset of its own. An empty page size holds the
        // layout back until the body is set, so that the text is laid out
        // once rather than again after each of these settings.
        document->setPageSize(QSizeF(0, 0));
        document->documentLayout()->setPaintDevice(&writer);
        document->setDocumentMargin(0);
        keepShapedGlyphs(*document);
        const QSizeF body(writer.width(), writer.height());
        document->setPageSize(body);
        layOut(*document, checkStop);

        // Content wider than the text (a wide picture or table) is scaled
        // down so that the whole width fits on the page.
        const double contentWidth = document->documentLayout()->documentSize().width();
        if (contentWidth > body.width() + 0.5) {
            const double scale = body.width() / contentWidth;
            document->setPageSize(QSizeF(contentWidth, body.height() / scale));
            layOut(*document, checkStop);
        }
        checkStop();
        printPages(*document, writer, checkStop);
    } catch (...) {
        QFile::remove(output);
        throw;
    }
    QFileInfo result(output);
    if (!result.exists() || result.size() == 0)
        throw ConversionFailure::renderFailed(QStringLiteral("the print system did not produce a PDF"));
}

} // namespace DocumentPDFRenderer
