/*
 * Builds the parts of a problem report sent by mail. enginesSummary makes the one-line engine list
 * that is passed into body, while subject and body carry the version, build and system details.
 * mailtoURL packs subject and body into one link, and noMailAlert gives the fallback message when
 * no mail program opens that link.
 */
#include "app/ProblemReport.h"

#include <QStringList>

QString ProblemReport::enginesSummary(const QList<ToolStatus> &statuses)
{
    QStringList parts;
    for (const ToolStatus &status : statuses) {
        if (status.tool.isSystemTool)
            continue;
        // Missing wins over broken: a tool with no resolved path reads missing whatever its
        // problem. Example: a resolved tool "a" with no problem and an unresolved "b" give "a ok,
        // b missing".
        const char *state = !status.resolvedPath ? "missing" : status.problem ? "broken" : "ok";
        parts << status.tool.name + QLatin1Char(' ') + QString::fromLatin1(state);
    }
    return parts.isEmpty() ? QStringLiteral("not scanned") : parts.join(QStringLiteral(", "));
}

QString ProblemReport::subject(const QString &version, const QString &build)
{
    return QStringLiteral("Velmora ") + version + QStringLiteral(" (") + build + QStringLiteral("): Bug report");
}

QString ProblemReport::body(const QString &version, const QString &build, const QString &osVersion,
                            const QString &hardwareModel, const QString &processor, const QString &engines)
{
    // Each question is followed by two empty lines for the user's answer, and the version, system
    // and engine details come after the "---" line.
    return QStringLiteral("What happened:\n\n\n")
        + QStringLiteral("What did you expect:\n\n\n")
        + QStringLiteral("File type you converted (for example MP4 to GIF):\n\n\n")
        + QStringLiteral("---\n")
        + QStringLiteral("Velmora ") + version + QStringLiteral(" (") + build + QStringLiteral(")\n")
        + QStringLiteral("macOS ") + osVersion + QStringLiteral(", ") + hardwareModel + QStringLiteral(", ") + processor
        + QStringLiteral("\nEngines: ") + engines;
}

QUrl ProblemReport::mailtoURL(const QString &address, const QString &subject, const QString &body)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    // Percent-encoding both texts stops an & or = inside them from splitting the query into extra
    // fields.
    const QByteArray query = "subject=" + QUrl::toPercentEncoding(subject) + "&body=" + QUrl::toPercentEncoding(body);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

AlertRequest ProblemReport::noMailAlert(const QString &address, const QString &version, const QString &build)
{
    AlertRequest alert;
    alert.message = QStringLiteral("No mail app is set up");
    alert.informativeText = QStringLiteral("The support address ") + address
        + QStringLiteral(" is on the clipboard. Please mention Velmora ") + version + QStringLiteral(" (") + build
        + QStringLiteral(") in your message.");
    return alert;
}
