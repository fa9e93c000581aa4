#include "core/PrivateNames.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// A path that leads to one of our names: any folders before it (no white
// space or quotes), an optional leading dot, "Velmora-" and a UUID, an
// optional extension and any components inside.
const QRegularExpression &privatePath()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"((?:[^\s'"`(\[{<=]*/)?(\.?)Velmora-[0-9A-Fa-f]{8}(?:-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12})"
        R"(((?:\.[A-Za-z0-9]+)?)((?:/[A-Za-z0-9._+-]+)*))"));
    return pattern;
}

QString fileName(const QString &path) { return QFileInfo(QDir::cleanPath(path)).fileName(); }

QString extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : name.mid(dot + 1);
}

bool isStandIn(const QString &name, QLatin1String stem)
{
    return name == stem || (name.startsWith(stem) && name.at(stem.size()) == QLatin1Char('.'));
}

} // namespace

PrivateNames::PrivateNames(const QString &input, const QString &output, const QString &staging)
    : m_input(input), m_output(output), m_staging(staging), m_stepInput(input), m_stepOutput(staging)
{
}

PrivateNames PrivateNames::forStep(const QString &stepInput, const QString &stepOutput) const
{
    PrivateNames names = *this;
    names.m_stepInput = stepInput;
    names.m_stepOutput = stepOutput;
    return names;
}

QString PrivateNames::nameOf(const QString &path) const
{
    const QString name = fileName(path);
    if (path == m_staging || (!m_staging.isEmpty() && name == fileName(m_staging)))
        return fileName(m_output);
    if (!privatePath().match(name).hasMatch())
        return name;
    // An intermediate file: named after the user's file it comes from.
    const QString source = fileName(m_input);
    const qsizetype dot = source.lastIndexOf(QLatin1Char('.'));
    const QString base = dot <= 0 ? source : source.left(dot);
    const QString extension = extensionOf(name);
    if (extension.isEmpty())
        return QStringLiteral("a temporary folder");
    return base + QStringLiteral(" (intermediate ") + extension.toUpper() + QLatin1Char(')');
}

QString PrivateNames::apply(const QString &text) const
{
    if (!text.contains(QLatin1String("Velmora-")))
        return text;
    // The staging path first: its folder is the user's and may hold spaces.
    QString mapped = m_staging.isEmpty() ? text : QString(text).replace(m_staging, fileName(m_output));
    QString result;
    qsizetype done = 0;
    QRegularExpressionMatchIterator matches = privatePath().globalMatch(mapped);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString inside = match.captured(3);
        QString name;
        if (inside.isEmpty()) {
            name = match.captured(1).isEmpty() ? nameOf(match.captured(0)) : fileName(m_output);
        } else {
            const QString last = inside.mid(inside.lastIndexOf(QLatin1Char('/')) + 1);
            // The links of a step that needs plain names stand for its own files.
            if (isStandIn(last, QLatin1String("source")))
                name = nameOf(m_stepInput);
            else if (isStandIn(last, QLatin1String("result")))
                name = nameOf(m_stepOutput);
            else
                name = nameOf(last);
        }
        result += QStringView(mapped).mid(done, match.capturedStart(0) - done);
        result += name;
        done = match.capturedEnd(0);
    }
    result += QStringView(mapped).mid(done);
    return result;
}

QString PrivateNames::forMessage(const QString &text) const
{
    QString mapped = apply(text);
    for (const QString *path : {&m_input, &m_output, &m_stepInput})
        if (path->contains(QLatin1Char('/')) && mapped.contains(*path))
            mapped.replace(*path, fileName(*path));
    return mapped;
}
