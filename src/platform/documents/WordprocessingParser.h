#pragma once

#include "DocumentNotes.h"
#include "TableCells.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QString>
#include <QTextListFormat>
#include <functional>
#include <optional>

class SandboxedTextDocument;
class QXmlStreamReader;

// The body markup shared by Office Open XML (docx) and Word 2003 XML
// (wordml): paragraphs, runs, styles, lists, tables, links, pictures, text
// boxes and notes. Event-driven on QXmlStreamReader with an explicit table
// stack, so nesting depth never reaches the call stack. Tracked changes are
// read as accepted: deleted and moved-away text is left out.
class WordprocessingParser
{
public:
    struct Hooks {
        // Relationship id (or link destination) to a URL; empty when unknown.
        std::function<QString(const QString &)> linkTarget;
        // Relationship id (or picture name) to image bytes; empty when unknown.
        std::function<QByteArray(const QString &)> imageData;
        // Relationship id to the name of the picture's part, whose extension
        // says what it is; without it the id is the name.
        std::function<QString(const QString &)> imageName;
    };

    struct RunProps {
        std::optional<bool> bold, italic, underline, strike;
        std::optional<int> superSub;
        std::optional<double> pointSize;
        std::optional<QColor> color, background;
        std::optional<QString> font;
        // On a paragraph mark: the mark is a tracked deletion (or moved away).
        bool deleted = false;
        void mergeFrom(const RunProps &other);
    };
    struct ParaProps {
        std::optional<Qt::Alignment> align;
        std::optional<double> left, right, first, before, after;
        std::optional<int> outline;
        std::optional<QString> numId;
        std::optional<int> level;
        bool pageBreakBefore = false;
        // The paragraph is a drop cap: the first letter of the next one.
        bool dropCap = false;
        void mergeFrom(const ParaProps &other);
    };
    // How one level of a numbered list shows its number.
    struct ListLevel {
        QTextListFormat::Style style = QTextListFormat::ListDisc;
        QString prefix;
        QString suffix = QStringLiteral(".");
    };

    explicit WordprocessingParser(Hooks hooks);

    // Styles (styles.xml, or the whole wordml document).
    void parseStyles(const QByteArray &xml);
    // Numbering (numbering.xml, or the whole wordml document).
    void parseNumbering(const QByteArray &xml);
    // Binary pictures embedded in a wordml document (w:binData).
    void collectBinData(const QByteArray &xml, QHash<QString, QByteArray> *out);
    // The document body into `doc`. Note references are numbered in `notes`;
    // notes written inside the body (wordml) have their text kept there too.
    bool parseBody(const QByteArray &xml, SandboxedTextDocument *doc, DocumentNotes *notes, QString *error);
    // The notes part of a docx (footnotes.xml or endnotes.xml): the text of
    // each note the body referred to goes to `notes`; pictures to `doc`.
    bool parseNotes(const QByteArray &xml, DocumentNotes::Kind kind, SandboxedTextDocument *doc,
                    DocumentNotes *notes, QString *error);

private:
    class Body;
    struct Style {
        QString basedOn;
        QString name;
        RunProps run;
        ParaProps para;
    };
    // Each reads from just inside the container to its end element.
    void readRunProps(QXmlStreamReader &r, RunProps *props, QString *styleId = nullptr) const;
    void readParaProps(QXmlStreamReader &r, ParaProps *props, RunProps *markRun, QString *styleId = nullptr) const;
    RunProps styleRun(const QString &id) const;
    ParaProps stylePara(const QString &id) const;
    int headingLevel(const QString &styleId, const ParaProps &props) const;

    Hooks m_hooks;
    QHash<QString, Style> m_styles;
    QString m_defaultParaStyle;
    RunProps m_defaultRun;
    QHash<QString, QString> m_numToAbstract;
    QHash<QString, QHash<int, ListLevel>> m_abstractLevels;
    // Picture names are numbered across the body and the notes parts.
    int m_images = 0;
    // The cells of the tables of the body and the notes parts, counted together.
    TableCells m_cells;
};
