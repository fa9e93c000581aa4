#pragma once

#include "app/AlertRequest.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

// What an update check found.
struct UpdateCheckOutcome {
    enum class Kind {
        updateAvailable,  // a newer version with a trusted https download link
        upToDate,         // the feed's version is not newer
        failed,           // no answer, a status other than 200, or a body that is not a feed
        untrustedLink,    // a newer version whose link is malformed or not on the maker's site
    };
    Kind kind = Kind::failed;
    QString feedVersion;
    QUrl link;
    // For an untrusted link, what is wrong with it, as the alert words it
    // ("is not a valid address", "does not use https", …).
    QString linkProblem;

    bool operator==(const UpdateCheckOutcome &) const = default;
};

// The update check against the maker's feed: a JSON object with the string
// keys "version" and "url".
class UpdateCheck {
public:
    // The feed request: no cache, 15-second limit, "Velmora/<version>" as User-Agent.
    static QNetworkRequest request(const QUrl &feed, const QString &currentVersion);
    // Judges an answer; `httpStatus` is 0 when no HTTP answer arrived.
    static UpdateCheckOutcome evaluate(bool transferFailed, int httpStatus, const QByteArray &body,
                                       const QString &currentVersion);
    // Why a download link is not trusted, worded to follow "a download link that".
    static QString linkProblem(const QUrl &link);
    // The alert that tells the user; for an update its first button opens the link.
    static AlertRequest alert(const UpdateCheckOutcome &outcome, const QString &currentVersion);
};
