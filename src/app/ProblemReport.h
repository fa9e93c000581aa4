#pragma once

#include "app/AlertRequest.h"
#include "core/EngineTool.h"

#include <QList>
#include <QString>
#include <QUrl>

// The problem report the user sends from their mail program.
class ProblemReport {
public:
    // "<name> ok|broken|missing" for each engine that is not a system tool,
    // joined with ", "; "not scanned" when there is none.
    static QString enginesSummary(const QList<ToolStatus> &statuses);
    static QString subject(const QString &version, const QString &build);
    static QString body(const QString &version, const QString &build, const QString &osVersion,
                        const QString &hardwareModel, const QString &processor, const QString &engines);
    // mailto:<address>?subject=…&body=… with both texts percent-encoded.
    static QUrl mailtoURL(const QString &address, const QString &subject, const QString &body);
    // What the user is told when no mail program takes the report.
    static AlertRequest noMailAlert(const QString &address, const QString &version, const QString &build);
};
