#include "platform/pdf/PdfPagePictures.h"

#include "platform/images/ImageCodecs.h"
#include "platform/images/JpegScans.h"

#include <QLocale>

#include <QFile>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// How many objects are looked at between two questions whether to stop.
constexpr int stopCheckEvery = 256;

QByteArrayView viewOf(std::string_view bytes)
{
    return QByteArrayView(bytes.data(), qsizetype(bytes.size()));
}

// The full name of a filter, as inline pictures may abbreviate it (the
// engine takes the short names in streams too).
std::string filterName(const std::string &name)
{
    static const std::map<std::string, std::string> abbreviations{
        {"/AHx", "/ASCIIHexDecode"}, {"/A85", "/ASCII85Decode"}, {"/LZW", "/LZWDecode"},
        {"/Fl", "/FlateDecode"},     {"/RL", "/RunLengthDecode"}, {"/CCF", "/CCITTFaxDecode"},
        {"/DCT", "/DCTDecode"},
    };
    const auto full = abbreviations.find(name);
    return full == abbreviations.end() ? name : full->second;
}

// How a picture's data is coded: its filters in the order they are undone,
// and the parameters of each.
struct Coding {
    std::vector<QPDFObjectHandle> filters;
    std::vector<QPDFObjectHandle> parameters;

    Coding(QPDFObjectHandle filter, QPDFObjectHandle parameter)
    {
        if (filter.isName())
            filters.push_back(filter);
        else if (filter.isArray())
            filters = filter.getArrayAsVector();
        if (parameter.isArray())
            parameters = parameter.getArrayAsVector();
        else
            parameters.push_back(parameter);
        parameters.resize(filters.size(), QPDFObjectHandle::newNull());
    }

    // The position of the JPEG filter, or -1 when there is none.
    int jpeg() const
    {
        for (size_t i = 0; i < filters.size(); ++i)
            if (QPDFObjectHandle filter = filters[i]; filter.isName() && filterName(filter.getName()) == "/DCTDecode")
                return int(i);
        return -1;
    }
};

// `coded` with the first `count` filters of `coding` undone: the JPEG data
// that comes after them. Nothing when qpdf cannot undo them (nor, then, can
// the engine).
std::optional<std::string> undone(QPDF &pdf, std::string_view coded, const Coding &coding, int count)
{
    QPDFObjectHandle stream = pdf.newStream(std::string(coded));
    std::optional<std::string> result;
    try {
        QPDFObjectHandle filters = QPDFObjectHandle::newArray();
        QPDFObjectHandle parameters = QPDFObjectHandle::newArray();
        for (int i = 0; i < count; ++i) {
            QPDFObjectHandle filter = coding.filters[size_t(i)];
            filters.appendItem(QPDFObjectHandle::newName(filterName(filter.getName())));
            parameters.appendItem(coding.parameters[size_t(i)]);
        }
        stream.getDict().replaceKey("/Filter", filters);
        stream.getDict().replaceKey("/DecodeParms", parameters);
        const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_specialized);
        result = std::string(reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
    } catch (const std::exception &) {
    }
    pdf.replaceObject(stream.getObjGen(), QPDFObjectHandle::newNull());
    return result;
}

// The inline pictures of a content stream: the entries of each one's
// dictionary and where its data starts.
class InlinePictures : public QPDFObjectHandle::ParserCallbacks {
public:
    struct Picture {
        std::vector<QPDFObjectHandle> entries; // key, value, key, value...
        size_t offset = 0;
    };

    explicit InlinePictures(const std::function<bool()> &stopRequested) : m_stopRequested(stopRequested) {}

    void handleObject(QPDFObjectHandle object, size_t offset, size_t) override
    {
        if (++m_objects % (stopCheckEvery * 64) == 0 && m_stopRequested && m_stopRequested()) {
            stopped = true;
            terminateParsing();
        }
        if (object.isOperator()) {
            const std::string name = object.getOperatorValue();
            if (name == "BI") {
                m_inDictionary = true;
                m_entries.clear();
            } else if (name == "ID") {
                m_inDictionary = false;
            }
            return;
        }
        if (object.isInlineImage()) {
            pictures.push_back({std::move(m_entries), offset});
            m_entries.clear();
            return;
        }
        if (m_inDictionary)
            m_entries.push_back(object);
    }
    void handleEOF() override {}

    std::vector<Picture> pictures;
    bool stopped = false;

private:
    std::function<bool()> m_stopRequested;
    std::vector<QPDFObjectHandle> m_entries;
    bool m_inDictionary = false;
    qint64 m_objects = 0;
};

} // namespace

namespace {

// What the JPEG pictures of one object (a picture, or the inline pictures
// of a content stream) were found to be, kept for other pages that draw it.
using Outlines = std::map<QPDFObjGen, std::vector<JpegScans::Outline>>;

} // namespace

struct PdfPagePictures::State {
    QByteArray bytes; // what processMemoryFile reads from
    QPDF pdf;
    bool readable = false;
    std::vector<QPDFObjectHandle> pages;
    // Pictures and content streams already read, with what they hold: a
    // page drawing them again counts them again, without reading them again.
    Outlines outlines;
    // The pages already checked, with their verdicts.
    std::map<int, Verdict> verdicts;
};

namespace {

QString dataSize(qint64 bytes)
{
    return QLocale::system().formattedDataSize(bytes, bytes >= 1'000'000'000 ? 1 : 0, QLocale::DataSizeSIFormat);
}

// One page's walk over everything it can draw. The engine decodes the
// page's pictures one after another while it draws the page, which nothing
// stops part-way: their work is counted together (JpegScans::Tally), and
// the stop question is asked before each picture.
class PageWalk {
public:
    PageWalk(QPDF &pdf, Outlines &outlines, const std::function<bool()> &stopRequested)
        : m_pdf(pdf), m_outlines(outlines), m_stopRequested(stopRequested)
    {
    }

    using Verdict = PdfPagePictures::Verdict;

    Verdict walk(QPDFObjectHandle page, int pageNumber)
    {
        m_pageNumber = pageNumber;
        // Annotations are not drawn (PdfAccess asks for none).
        addHolder(page.getKey("/Contents"), inheritedResources(page));
        while (!m_work.empty() && m_refusal.isEmpty()) {
            const bool nextIsPicture = m_work.back().kind == Work::Kind::picture;
            if ((nextIsPicture || ++m_steps % stopCheckEvery == 0) && m_stopRequested && m_stopRequested())
                return {Verdict::Outcome::stopped, {}};
            const Work work = m_work.back();
            m_work.pop_back();
            // A part qpdf cannot read is one the engine cannot draw either:
            // the walk goes on with the others.
            try {
                switch (work.kind) {
                case Work::Kind::content:
                    if (!inlinePictures(work.object))
                        return {Verdict::Outcome::stopped, {}};
                    break;
                case Work::Kind::resources:
                    resources(work.object);
                    break;
                case Work::Kind::picture:
                    picture(work.object);
                    break;
                }
            } catch (const std::exception &) {
            }
        }
        if (!m_refusal.isEmpty())
            return {Verdict::Outcome::refused, m_refusal};
        return {};
    }

private:
    struct Work {
        enum class Kind { content, resources, picture };
        Kind kind;
        QPDFObjectHandle object;
    };

    // False for an object this walk has looked at.
    bool firstVisit(QPDFObjectHandle object)
    {
        return !object.isIndirect() || m_seen.insert(object.getObjGen()).second;
    }

    // The page's resources, or those of the nearest node above it that has
    // them.
    static QPDFObjectHandle inheritedResources(QPDFObjectHandle node)
    {
        std::set<QPDFObjGen> visited;
        while (node.isDictionary()) {
            QPDFObjectHandle resources = node.getKey("/Resources");
            if (!resources.isNull())
                return resources;
            if (node.isIndirect() && !visited.insert(node.getObjGen()).second)
                break;
            node = node.getKey("/Parent");
        }
        return QPDFObjectHandle::newNull();
    }

    // A content stream (or a page's array of them) and the resources it
    // draws from.
    void addHolder(QPDFObjectHandle content, QPDFObjectHandle resources)
    {
        if (content.isStream() || content.isArray())
            m_work.push_back({Work::Kind::content, content});
        if (resources.isDictionary())
            m_work.push_back({Work::Kind::resources, resources});
    }

    // A form, tiling pattern or glyph: its stream and its own resources.
    void addStream(QPDFObjectHandle stream)
    {
        if (stream.isStream() && firstVisit(stream))
            addHolder(stream, stream.getDict().getKey("/Resources"));
    }

    void resources(QPDFObjectHandle resources)
    {
        if (!firstVisit(resources))
            return;
        QPDFObjectHandle objects = resources.getKey("/XObject");
        if (objects.isDictionary()) {
            for (auto &[name, object] : objects.ditems()) {
                if (!object.isStream())
                    continue;
                QPDFObjectHandle subtype = object.getDict().getKey("/Subtype");
                if (subtype.isName() && subtype.getName() == "/Image")
                    m_work.push_back({Work::Kind::picture, object});
                else
                    addStream(object);
            }
        }
        QPDFObjectHandle patterns = resources.getKey("/Pattern");
        if (patterns.isDictionary())
            for (auto &[name, pattern] : patterns.ditems())
                addStream(pattern); // a shading pattern is a dictionary and draws no picture
        QPDFObjectHandle fonts = resources.getKey("/Font");
        if (fonts.isDictionary()) {
            for (auto &[name, font] : fonts.ditems()) {
                if (!font.isDictionary() || !firstVisit(font))
                    continue;
                QPDFObjectHandle subtype = font.getKey("/Subtype");
                QPDFObjectHandle glyphs = font.getKey("/CharProcs");
                if (!subtype.isName() || subtype.getName() != "/Type3" || !glyphs.isDictionary())
                    continue;
                QPDFObjectHandle fontResources = font.getKey("/Resources");
                for (auto &[glyph, stream] : glyphs.ditems())
                    if (stream.isStream() && firstVisit(stream))
                        addHolder(stream, fontResources);
            }
        }
        QPDFObjectHandle states = resources.getKey("/ExtGState");
        if (states.isDictionary()) {
            for (auto &[name, state] : states.ditems()) {
                if (!state.isDictionary())
                    continue;
                QPDFObjectHandle mask = state.getKey("/SMask");
                if (mask.isDictionary())
                    addStream(mask.getKey("/G"));
            }
        }
    }

    // Checks one JPEG picture the page draws, alone and with the others.
    void check(const JpegScans::Outline &outline)
    {
        if (!m_refusal.isEmpty())
            return;
        if (const QString passed = JpegScans::limitPassed(outline); !passed.isEmpty()) {
            m_refusal = QStringLiteral("a JPEG picture on page %1 ").arg(m_pageNumber) + passed;
            return;
        }
        // The engine keeps every coefficient of a picture of several scans
        // besides the picture it decodes.
        const qint64 coefficients = JpegScans::coefficientBytes(outline);
        const qint64 budget = ImageCodecs::maxPixels * 4;
        const qint64 decoded = coefficients + qint64(outline.size.width()) * outline.size.height() * 4;
        if (coefficients > 0 && decoded > budget) {
            m_refusal = QStringLiteral("a JPEG picture on page %1 of %2 × %3 pixels is stored in several scans: "
                                       "decoding it takes %4, more than the %5 this program decodes a picture within")
                            .arg(m_pageNumber)
                            .arg(outline.size.width())
                            .arg(outline.size.height())
                            .arg(dataSize(decoded), dataSize(budget));
            return;
        }
        m_tally.add(outline);
        if (const QString passed = m_tally.limitPassed(); !passed.isEmpty())
            m_refusal = QStringLiteral("the JPEG pictures on page %1 ").arg(m_pageNumber) + passed;
    }

    // The outlines kept for `object`, read by `read` the first time.
    template <typename Read>
    void checkKept(QPDFObjectHandle object, Read read)
    {
        if (!object.isIndirect()) {
            for (const JpegScans::Outline &outline : read())
                check(outline);
            return;
        }
        const QPDFObjGen id = object.getObjGen();
        auto kept = m_outlines.find(id);
        if (kept == m_outlines.end())
            kept = m_outlines.emplace(id, read()).first;
        for (const JpegScans::Outline &outline : kept->second)
            check(outline);
    }

    void picture(QPDFObjectHandle picture)
    {
        if (!firstVisit(picture))
            return;
        QPDFObjectHandle dictionary = picture.getDict();
        for (const char *mask : {"/SMask", "/Mask"}) {
            QPDFObjectHandle stream = dictionary.getKey(mask);
            if (stream.isStream())
                m_work.push_back({Work::Kind::picture, stream});
        }
        checkKept(picture, [&]() -> std::vector<JpegScans::Outline> {
            const Coding coding(dictionary.getKey("/Filter"), dictionary.getKey("/DecodeParms"));
            const int jpeg = coding.jpeg();
            if (jpeg < 0)
                return {};
            std::shared_ptr<Buffer> raw;
            try {
                raw = picture.getRawStreamData();
            } catch (const std::exception &) {
                return {};
            }
            const std::string_view coded(reinterpret_cast<const char *>(raw->getBuffer()), raw->getSize());
            if (jpeg == 0)
                return {JpegScans::outline(viewOf(coded))};
            if (const std::optional<std::string> data = undone(m_pdf, coded, coding, jpeg))
                return {JpegScans::outline(viewOf(*data))};
            return {};
        });
    }

    // The decoded bytes of a content stream, or of the distinct streams of
    // an array of them, one after another as the engine reads them.
    static std::string contentBytes(QPDFObjectHandle content)
    {
        std::vector<QPDFObjectHandle> streams;
        if (content.isArray())
            streams = content.getArrayAsVector();
        else
            streams.push_back(content);
        std::set<QPDFObjGen> used;
        std::string bytes;
        for (QPDFObjectHandle stream : streams) {
            if (!stream.isStream() || !used.insert(stream.getObjGen()).second)
                continue;
            try {
                const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_specialized);
                bytes.append(reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
                bytes.push_back('\n');
            } catch (const std::exception &) {
            }
        }
        return bytes;
    }

    // Checks the inline pictures of `content`; false when asked to stop.
    bool inlinePictures(QPDFObjectHandle content)
    {
        bool stopped = false;
        checkKept(content, [&] { return inlineOutlines(content, &stopped); });
        if (stopped && content.isIndirect())
            m_outlines.erase(content.getObjGen());
        return !stopped;
    }

    // The outlines of the JPEG inline pictures of `content`; `stopped` is
    // set when asked to stop before they were all read.
    std::vector<JpegScans::Outline> inlineOutlines(QPDFObjectHandle content, bool *stopped)
    {
        std::vector<JpegScans::Outline> outlines;
        const std::string bytes = contentBytes(content);
        // An inline picture is written between the operators BI and ID.
        if (bytes.find("BI") == std::string::npos || bytes.find("ID") == std::string::npos)
            return outlines;
        InlinePictures found(m_stopRequested);
        QPDFObjectHandle stream = m_pdf.newStream(bytes);
        try {
            QPDFObjectHandle::parseContentStream(stream, &found);
        } catch (const std::exception &) {
        }
        m_pdf.replaceObject(stream.getObjGen(), QPDFObjectHandle::newNull());
        if (found.stopped) {
            *stopped = true;
            return outlines;
        }
        // The engine reads a picture coded as JPEG alone to where the JPEG
        // data itself ends, not to where the parser saw it end, so each one
        // is walked to its own end, within a budget that keeps many of them
        // linear in the content's size; once that is spent, and for
        // pictures with other filters first, a picture's data reaches up to
        // the next picture.
        qsizetype budget = 4 * qsizetype(bytes.size()) + (qsizetype(1) << 20);
        const std::string_view all(bytes);
        for (size_t i = 0; i < found.pictures.size(); ++i) {
            if (m_stopRequested && m_stopRequested()) {
                *stopped = true;
                return outlines;
            }
            const InlinePictures::Picture &picture = found.pictures[i];
            QPDFObjectHandle filter = QPDFObjectHandle::newNull(), parameters = QPDFObjectHandle::newNull();
            for (size_t entry = 0; entry + 1 < picture.entries.size(); entry += 2) {
                QPDFObjectHandle name = picture.entries[entry];
                if (!name.isName())
                    continue;
                const std::string key = name.getName();
                if (key == "/F" || key == "/Filter")
                    filter = picture.entries[entry + 1];
                else if (key == "/DP" || key == "/DecodeParms")
                    parameters = picture.entries[entry + 1];
            }
            const Coding coding(filter, parameters);
            const int jpeg = coding.jpeg();
            if (jpeg < 0 || picture.offset >= all.size())
                continue;
            const size_t next = i + 1 < found.pictures.size() ? found.pictures[i + 1].offset : all.size();
            if (jpeg == 0) {
                const size_t end = budget > 0 ? all.size() : std::max(next, picture.offset);
                outlines.push_back(JpegScans::outline(viewOf(all.substr(picture.offset, end - picture.offset))));
                budget -= std::max<qsizetype>(outlines.back().end, 1);
            } else if (const std::optional<std::string> data = undone(
                           m_pdf, all.substr(picture.offset, std::max(next, picture.offset) - picture.offset), coding,
                           jpeg)) {
                outlines.push_back(JpegScans::outline(viewOf(*data)));
            }
        }
        return outlines;
    }

    QPDF &m_pdf;
    Outlines &m_outlines;
    std::function<bool()> m_stopRequested;
    std::vector<Work> m_work;
    std::set<QPDFObjGen> m_seen;
    JpegScans::Tally m_tally;
    QString m_refusal;
    int m_pageNumber = 0;
    qint64 m_steps = 0;
};

// The pages in the order the engine counts them: the tree walked depth
// first, a node with /Kids a branch and any other dictionary a page, as
// PdfPageTree reads it (which has refused trees that list a part twice).
std::vector<QPDFObjectHandle> pagesOf(QPDF &pdf)
{
    std::vector<QPDFObjectHandle> pages;
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> nodes{pdf.getRoot().getKey("/Pages")};
    while (!nodes.empty()) {
        QPDFObjectHandle node = nodes.back();
        nodes.pop_back();
        if (!node.isDictionary() || (node.isIndirect() && !seen.insert(node.getObjGen()).second))
            continue;
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (!kids.isArray()) {
            if (!node.hasKey("/Kids"))
                pages.push_back(node);
            continue;
        }
        if (kids.isIndirect() && !seen.insert(kids.getObjGen()).second)
            continue;
        const std::vector<QPDFObjectHandle> children = kids.getArrayAsVector();
        nodes.insert(nodes.end(), children.rbegin(), children.rend());
    }
    return pages;
}

} // namespace

PdfPagePictures::PdfPagePictures(const QByteArray &bytes) : d(std::make_unique<State>())
{
    d->bytes = bytes;
    try {
        d->pdf.setSuppressWarnings(true);
        d->pdf.processMemoryFile("document", d->bytes.constData(), size_t(d->bytes.size()));
        d->pages = pagesOf(d->pdf);
        d->readable = true;
    } catch (const std::exception &) {
    }
}

PdfPagePictures::PdfPagePictures(const QString &path) : d(std::make_unique<State>())
{
    try {
        d->pdf.setSuppressWarnings(true);
        d->pdf.processFile(QFile::encodeName(path).constData());
        d->pages = pagesOf(d->pdf);
        d->readable = true;
    } catch (const std::exception &) {
    }
}

PdfPagePictures::~PdfPagePictures() = default;

PdfPagePictures::Verdict PdfPagePictures::check(int index, int pageCount,
                                                const std::function<bool()> &stopRequested)
{
    if (!d->readable || index < 0 || index >= pageCount)
        return {};
    const bool same = d->pages.size() == size_t(pageCount);
    const int key = same ? index : -1;
    if (const auto known = d->verdicts.find(key); known != d->verdicts.end())
        return known->second;
    const int first = same ? index : 0;
    const int end = same ? index + 1 : int(d->pages.size());
    Verdict verdict;
    for (int page = first; page < end && verdict.outcome == Verdict::Outcome::drawable; ++page) {
        PageWalk walk(d->pdf, d->outlines, stopRequested);
        try {
            verdict = walk.walk(d->pages[size_t(page)], page + 1);
        } catch (const std::exception &) {
            // A page whose own dictionary qpdf cannot read is one the
            // engine cannot draw either.
            verdict = {};
        }
    }
    if (verdict.outcome != Verdict::Outcome::stopped)
        d->verdicts[key] = verdict;
    return verdict;
}
