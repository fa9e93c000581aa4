/*
 * Runs the update check in three steps that share no state. request builds an uncached network
 * request for the feed, and evaluate turns the reply's status and JSON body into an outcome. alert
 * turns that outcome into a message for the user, using linkProblem to word why an offered link
 * was refused.
 */
#include "app/UpdateCheck.h"

#include "app/AppInfo.h"

#include <QJsonDocument>
#include <QJsonObject>

QNetworkRequest UpdateCheck::request(const QUrl &feed, const QString &currentVersion)
{
    QNetworkRequest request(feed);
    // The reply is neither taken from nor stored in the cache, so each check sees the current
    // feed; a transfer that stays idle for 15 seconds is aborted.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(15000);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Velmora/") + currentVersion);
    return request;
}

UpdateCheckOutcome UpdateCheck::evaluate(bool transferFailed, int httpStatus, const QByteArray &body,
                                         const QString &currentVersion)
{
    UpdateCheckOutcome outcome;
    // A transport failure, a non-200 status, bad JSON or a missing string field each return the
    // outcome as default-constructed.
    if (transferFailed || httpStatus != 200)
        return outcome;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return outcome;
    const QJsonObject feed = document.object();
    if (!feed.value(QLatin1String("version")).isString() || !feed.value(QLatin1String("url")).isString())
        return outcome;
    outcome.feedVersion = feed.value(QLatin1String("version")).toString();
    // A feed version that is not newer, including an older one, counts as up to date, and its link
    // is never checked.
    if (!AppInfo::isVersionNewerThan(outcome.feedVersion, currentVersion)) {
        outcome.kind = UpdateCheckOutcome::Kind::upToDate;
        return outcome;
    }
    const QUrl link(feed.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    // A newer version behind a link we cannot trust is not "the latest".
    if (!link.isValid() || link.host().isEmpty() || !AppInfo::isTrustedDownloadLink(link)) {
        outcome.kind = UpdateCheckOutcome::Kind::untrustedLink;
        outcome.linkProblem = linkProblem(link);
        return outcome;
    }
    outcome.kind = UpdateCheckOutcome::Kind::updateAvailable;
    outcome.link = link;
    return outcome;
}

QString UpdateCheck::linkProblem(const QUrl &link)
{
    // Example: an ftp link with a host passes the first check and returns "does not use https (it
    // is ftp), …"; an https link that the trust check refused falls through to "is outside" the
    // maker's host.
    if (!link.isValid() || link.host().isEmpty())
        return QStringLiteral("is not a valid address");
    // Said before the host: a plain http link on the maker's own site is
    // refused for being unencrypted, not for its place.
    if (link.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("does not use https (it is ") + link.scheme().toLower()
            + QStringLiteral("), so the download could be tampered with on the way");
    return QStringLiteral("is outside ") + AppInfo::makerHost();
}

AlertRequest UpdateCheck::alert(const UpdateCheckOutcome &outcome, const QString &currentVersion)
{
    AlertRequest alert;
    // The two failure kinds share a title and the warning style and differ only in their
    // explanation; only updateAvailable offers two buttons.
    switch (outcome.kind) {
    case UpdateCheckOutcome::Kind::updateAvailable:
        alert.message = QStringLiteral("Velmora ") + outcome.feedVersion + QStringLiteral(" is available");
        alert.informativeText =
            QStringLiteral("You have ") + currentVersion + QStringLiteral(". The download page explains what is new.");
        alert.buttons = {QStringLiteral("Open Download Page"), QStringLiteral("Later")};
        break;
    case UpdateCheckOutcome::Kind::upToDate:
        alert.message = QStringLiteral("You have the latest version");
        alert.informativeText = QStringLiteral("Velmora ") + currentVersion + QStringLiteral(" is the newest release.");
        break;
    case UpdateCheckOutcome::Kind::failed:
        alert.style = AlertRequest::Style::warning;
        alert.message = QStringLiteral("Could not check for updates");
        alert.informativeText =
            AppInfo::makerHost() + QStringLiteral(" did not answer. Check your connection and try again.");
        break;
    case UpdateCheckOutcome::Kind::untrustedLink:
        alert.style = AlertRequest::Style::warning;
        alert.message = QStringLiteral("Could not check for updates");
        // The phrase from linkProblem completes this sentence, which is why each of its phrases
        // starts with a verb.
        alert.informativeText = QStringLiteral("Velmora ") + outcome.feedVersion
            + QStringLiteral(" was announced with a download link that ") + outcome.linkProblem
            + QStringLiteral(". Get it from the web site instead.");
        break;
    }
    return alert;
}
