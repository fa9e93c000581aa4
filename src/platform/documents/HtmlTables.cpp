#include "HtmlTables.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <vector>

namespace {

// The elements whose names Qt's reader acts on when it places a node.
enum class Element { other, table, thead, tbody, tfoot, tr, td, th, p, li, dl, dt, dd, caption, body, head, img, hr, br, meta };

// How Qt's reader displays an element; only blocks and hidden ones matter
// to where later elements go.
enum class Display { inline_, block, table, none };

struct Kind {
    Element element = Element::other;
    Display display = Display::inline_;
};

Kind kindOf(const QString &tag)
{
    static const QHash<QString, Kind> kinds = [] {
        QHash<QString, Kind> k;
        for (const char *name : {"blockquote", "center", "div", "h1", "h2", "h3", "h4", "h5", "h6", "ol", "pre", "ul"})
            k.insert(QString::fromLatin1(name), {Element::other, Display::block});
        for (const char *name : {"link", "script", "style", "title"})
            k.insert(QString::fromLatin1(name), {Element::other, Display::none});
        k.insert(QStringLiteral("table"), {Element::table, Display::table});
        k.insert(QStringLiteral("thead"), {Element::thead, Display::table});
        k.insert(QStringLiteral("tbody"), {Element::tbody, Display::table});
        k.insert(QStringLiteral("tfoot"), {Element::tfoot, Display::table});
        k.insert(QStringLiteral("tr"), {Element::tr, Display::table});
        k.insert(QStringLiteral("td"), {Element::td, Display::block});
        k.insert(QStringLiteral("th"), {Element::th, Display::block});
        k.insert(QStringLiteral("p"), {Element::p, Display::block});
        k.insert(QStringLiteral("li"), {Element::li, Display::block});
        k.insert(QStringLiteral("dl"), {Element::dl, Display::block});
        k.insert(QStringLiteral("dt"), {Element::dt, Display::block});
        k.insert(QStringLiteral("dd"), {Element::dd, Display::block});
        k.insert(QStringLiteral("caption"), {Element::caption, Display::block});
        k.insert(QStringLiteral("body"), {Element::body, Display::block});
        k.insert(QStringLiteral("qt"), {Element::body, Display::block});
        k.insert(QStringLiteral("head"), {Element::head, Display::none});
        k.insert(QStringLiteral("meta"), {Element::meta, Display::none});
        k.insert(QStringLiteral("img"), {Element::img, Display::inline_});
        k.insert(QStringLiteral("br"), {Element::br, Display::inline_});
        k.insert(QStringLiteral("hr"), {Element::hr, Display::block});
        return k;
    }();
    return kinds.value(tag);
}

// Elements that hold nothing: what follows them goes beside them.
bool holdsNothing(Element element)
{
    return element == Element::img || element == Element::hr || element == Element::br || element == Element::meta;
}

bool allowedIn(Element element, Element parent)
{
    switch (element) {
    case Element::dd:
    case Element::dt: return parent == Element::dl;
    case Element::tr:
        return parent == Element::table || parent == Element::thead || parent == Element::tbody
            || parent == Element::tfoot;
    case Element::th:
    case Element::td: return parent == Element::tr;
    case Element::thead:
    case Element::tbody:
    case Element::tfoot:
    case Element::caption: return parent == Element::table;
    case Element::body: return parent != Element::head;
    default: return true;
    }
}

// The widest a cell spans in Qt's reader.
constexpr int widestSpan = 20480;

struct Node {
    int parent = 0;
    int name = -1;  // the tag, interned; -1 for the document itself
    Element element = Element::other;
    bool block = false;
    bool hidden = false;
    int rowSpan = 1;
    int colSpan = 1;
    std::vector<int> children;  // kept for tables, their row groups and rows
};

// Reads the tags of a page as Qt's HTML reader does and builds its tree of
// elements, without their text.
class TagReader
{
public:
    explicit TagReader(const QString &html)
        : m_text(html.constData()), m_length(html.size())
    {
        m_nodes.emplace_back();
        m_tableName = intern(QStringLiteral("table"));
        m_rowName = intern(QStringLiteral("tr"));
        while (m_pos < m_length) {
            if (m_text[m_pos++] == QLatin1Char('<'))
                tag();
        }
    }

    const std::vector<Node> &nodes() const { return m_nodes; }
    // Where the tags Qt is not to read lie: [start, end).
    const QList<std::pair<qsizetype, qsizetype>> &dropped() const { return m_dropped; }

private:
    bool at(QChar c) const { return m_pos < m_length && m_text[m_pos] == c; }

    void eatSpace()
    {
        while (m_pos < m_length && m_text[m_pos].isSpace() && m_text[m_pos] != QChar::ParagraphSeparator)
            ++m_pos;
    }

    int intern(const QString &tag) { return *m_names.insert(tag, m_names.value(tag, int(m_names.size()))); }

    // An entity after "&", as far as a name or value can depend on it:
    // numeric ones are resolved, a named one never gives a letter, digit,
    // sign or ASCII space, so it stays "&" followed by its name.
    QString entity()
    {
        const qsizetype recover = m_pos;
        qsizetype length = 0;
        bool ended = false;
        while (m_pos < m_length) {
            const QChar c = m_text[m_pos++];
            if (c.isSpace() || m_pos - recover > 9) {
                ended = true;
                length = 0;
                break;
            }
            if (c == QLatin1Char(';'))
                break;
            ++length;
        }
        if (!ended && length > 1 && m_text[recover] == QLatin1Char('#')) {
            QStringView number(m_text + recover + 1, length - 1);
            int base = 10;
            if (number.at(0).toLower() == QLatin1Char('x')) {
                number = number.mid(1);
                base = 16;
            }
            bool ok = false;
            const uint code = number.toUInt(&ok, base);
            if (ok)
                return QStringView{QChar::fromUcs4(code)}.toString();
        }
        m_pos = recover;
        return QStringLiteral("&");
    }

    // One word, quoted or not.
    QString word()
    {
        QString word;
        if (at(QLatin1Char('"'))) {
            ++m_pos;
            while (m_pos < m_length) {
                const QChar c = m_text[m_pos++];
                if (c == QLatin1Char('"'))
                    break;
                if (c == QLatin1Char('&'))
                    word += entity();
                else
                    word += c;
            }
        } else if (at(QLatin1Char('\''))) {
            ++m_pos;
            while (m_pos < m_length) {
                const QChar c = m_text[m_pos++];
                // A quote after a backslash does not end the word.
                if (c == QLatin1Char('\'') && m_text[m_pos - 2] != QLatin1Char('\\'))
                    break;
                word += c;
            }
        } else {
            while (m_pos < m_length) {
                const QChar c = m_text[m_pos++];
                if (c == QLatin1Char('>') || (c == QLatin1Char('/') && at(QLatin1Char('>'))) || c == QLatin1Char('<')
                    || c == QLatin1Char('=') || c.isSpace()) {
                    --m_pos;
                    break;
                }
                if (c == QLatin1Char('&'))
                    word += entity();
                else
                    word += c;
            }
        }
        return word;
    }

    // The spans among a cell's attributes; a later one of a name wins.
    void attributes(Node *node)
    {
        while (m_pos < m_length) {
            eatSpace();
            if (at(QLatin1Char('>')) || at(QLatin1Char('/')))
                break;
            const QString key = word().toLower();
            QString value = QStringLiteral("1");
            if (key.isEmpty())
                break;
            eatSpace();
            if (at(QLatin1Char('='))) {
                ++m_pos;
                eatSpace();
                value = word();
            }
            if (value.isEmpty() || (node->element != Element::td && node->element != Element::th))
                continue;
            bool ok = false;
            const int number = value.toInt(&ok);
            if (!ok)
                continue;
            if (key == QLatin1String("rowspan"))
                node->rowSpan = std::max(1, number);
            else if (key == QLatin1String("colspan"))
                node->colSpan = std::clamp(number, 1, widestSpan);
        }
    }

    int add(Node node)
    {
        m_nodes.push_back(std::move(node));
        return int(m_nodes.size()) - 1;
    }

    // A table or row Qt makes for a cell or row that has none around it.
    int implied(Element element, int name, int parent)
    {
        Node node;
        node.parent = parent;
        node.name = name;
        node.element = element;
        return add(std::move(node));
    }

    // Places `node` where Qt's reader places it, below the element it was
    // opened in or one around that, and returns its index.
    int place(Node node)
    {
        int p = node.parent;
        if (node.element == Element::td) {
            int n = p;
            while (n && m_nodes[size_t(n)].element != Element::tr)
                n = m_nodes[size_t(n)].parent;
            if (!n) {
                const int table = implied(Element::table, m_tableName, p);
                const int row = implied(Element::tr, m_rowName, table);
                m_nodes[size_t(table)].children.push_back(row);
                p = row;
            }
        }
        if (node.element == Element::tr) {
            int n = p;
            while (n && m_nodes[size_t(n)].element != Element::table)
                n = m_nodes[size_t(n)].parent;
            if (!n)
                p = implied(Element::table, m_tableName, p);
        }
        if (node.element == Element::p) {
            while (p && !m_nodes[size_t(p)].block)
                p = m_nodes[size_t(p)].parent;
            if (!p || m_nodes[size_t(p)].element != Element::p)
                p = node.parent;
        }
        if ((node.element == Element::p || node.element == Element::li) && node.element == m_nodes[size_t(p)].element)
            p = m_nodes[size_t(p)].parent;
        while ((p && !allowedIn(node.element, m_nodes[size_t(p)].element)) || holdsNothing(m_nodes[size_t(p)].element))
            p = m_nodes[size_t(p)].parent;
        node.parent = p;
        const Node &parent = m_nodes[size_t(p)];
        node.hidden = node.hidden || parent.hidden;
        node.block = node.block && !parent.hidden;
        const int index = add(std::move(node));
        switch (m_nodes[size_t(p)].element) {
        case Element::table:
        case Element::thead:
        case Element::tbody:
        case Element::tfoot:
        case Element::tr: m_nodes[size_t(p)].children.push_back(index); break;
        default: break;
        }
        return index;
    }

    // A tag after "<".
    void tag()
    {
        const qsizetype start = m_pos - 1;
        eatSpace();
        if (at(QLatin1Char('!'))) {
            declaration();
            return;
        }
        if (at(QLatin1Char('/'))) {
            closingTag(start);
            return;
        }
        const QString name = word().toLower();
        if (name.isEmpty()) {
            skipTag();
            m_dropped.append({start, m_pos});
            return;
        }
        const Kind kind = kindOf(name);
        Node node;
        node.parent = m_context;
        node.name = intern(name);
        node.element = kind.element;
        node.block = kind.display == Display::block;
        node.hidden = kind.display == Display::none;
        if (m_pos < m_length && m_text[m_pos].isSpace())
            attributes(&node);
        const int index = place(std::move(node));
        const bool closed = skipTag();
        const Node &placed = m_nodes[size_t(index)];
        m_context = closed || holdsNothing(placed.element) ? placed.parent : index;
    }

    // The rest of an opening tag, to the character after its ">"; returns
    // whether the tag closes itself.
    bool skipTag()
    {
        bool closed = false;
        while (m_pos < m_length && m_text[m_pos] != QLatin1Char('>')) {
            if (m_text[m_pos] == QLatin1Char('/'))
                closed = true;
            ++m_pos;
        }
        ++m_pos;
        return closed;
    }

    // A closing tag after "</": it closes the nearest open element of its
    // name and every element inside that one.
    void closingTag(qsizetype start)
    {
        ++m_pos;
        const QString name = word().toLower().trimmed();
        while (m_pos < m_length) {
            if (m_text[m_pos++] == QLatin1Char('>'))
                break;
        }
        if (holdsNothing(kindOf(name).element)) {
            m_dropped.append({start, m_pos});
            return;
        }
        if (name.isEmpty())
            return;
        const int key = m_names.value(name, -2);
        int p = m_context;
        while (p && m_nodes[size_t(p)].name != key)
            p = m_nodes[size_t(p)].parent;
        if (p)
            m_context = m_nodes[size_t(p)].parent;
    }

    // A comment or another declaration after "<!".
    void declaration()
    {
        ++m_pos;
        if (m_pos + 1 < m_length && m_text[m_pos] == QLatin1Char('-') && m_text[m_pos + 1] == QLatin1Char('-')) {
            m_pos += 2;
            const qsizetype end = QStringView(m_text, m_length).indexOf(QLatin1String("-->"), m_pos);
            m_pos = end >= 0 ? end + 3 : m_length;
            return;
        }
        while (m_pos < m_length) {
            if (m_text[m_pos++] == QLatin1Char('>'))
                break;
        }
    }

    const QChar *m_text;
    qsizetype m_length;
    qsizetype m_pos = 0;
    std::vector<Node> m_nodes;
    int m_context = 0;  // the element the next one is opened in
    QHash<QString, int> m_names;
    int m_tableName = -1;
    int m_rowName = -1;
    QList<std::pair<qsizetype, qsizetype>> m_dropped;
};

// The rows of a table, in the order Qt reads them: its own, and those of
// its head, body and foot groups where they stand.
std::vector<int> rowsOf(const std::vector<Node> &nodes, const Node &table)
{
    std::vector<int> rows;
    for (const int child : table.children) {
        const Node &node = nodes[size_t(child)];
        if (node.element == Element::tr) {
            rows.push_back(child);
        } else if (node.element == Element::thead || node.element == Element::tbody || node.element == Element::tfoot) {
            for (const int row : node.children)
                if (nodes[size_t(row)].element == Element::tr)
                    rows.push_back(row);
        }
    }
    return rows;
}

bool isCell(const Node &node)
{
    return node.element == Element::td || node.element == Element::th;
}

// A span Qt notes for the columns it places a cell on.
struct Span {
    qint64 row = 0;
    qint64 column = 0;
    qint64 rows = 0;
    qint64 columns = 0;
};

// Places the cells of `rows` on a grid as Qt does: each at the first column
// of its row that no span from a row above still covers, so that spans
// reaching past the last row count only as far as the rows there are.
// Returns the grid's columns, or -1 once `rows` times them pass `most`.
qint64 columnsOf(const std::vector<Node> &nodes, const std::vector<int> &rows, qint64 most)
{
    const qint64 height = qint64(rows.size());
    std::vector<Span> byColumn;
    qint64 columns = 0;
    for (qint64 row = 0; row < height; ++row) {
        qint64 column = 0;
        for (const int child : nodes[size_t(rows[size_t(row)])].children) {
            const Node &cell = nodes[size_t(child)];
            if (!isCell(cell))
                continue;
            while (column < qint64(byColumn.size())) {
                const Span &above = byColumn[size_t(column)];
                if (above.row + above.rows <= row)
                    break;
                column += above.columns;
            }
            const Span span{row, column, cell.rowSpan, cell.colSpan};
            column += cell.colSpan;
            if (height * column > most)
                return -1;
            if (qint64(byColumn.size()) < column)
                byColumn.resize(size_t(column));
            std::fill(byColumn.begin() + span.column, byColumn.begin() + column, span);
        }
        columns = std::max(columns, column);
    }
    return columns;
}

} // namespace

HtmlTables::HtmlTables(const QString &html)
{
    const TagReader reader(html);
    const std::vector<Node> &nodes = reader.nodes();

    m_html = html;
    const auto &dropped = reader.dropped();
    if (!dropped.isEmpty()) {
        m_html.clear();
        qsizetype from = 0;
        for (const auto &[start, end] : dropped) {
            m_html += QStringView(html).mid(from, start - from);
            from = std::min(end, html.size());
        }
        m_html += QStringView(html).mid(from);
    }

    std::vector<std::vector<int>> tables;
    for (const Node &node : nodes) {
        if (node.element != Element::table)
            continue;
        tables.push_back(rowsOf(nodes, node));
        for (const int row : tables.back())
            for (const int child : nodes[size_t(row)].children)
                if (isCell(nodes[size_t(child)]))
                    m_cells.write();
    }
    for (const std::vector<int> &rows : tables) {
        const qint64 most = m_cells.placesLeft();
        const qint64 columns = columnsOf(nodes, rows, most);
        if (!m_cells.place(columns < 0 ? most + 1 : qint64(rows.size()) * columns))
            return;
    }
}
