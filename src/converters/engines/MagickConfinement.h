#pragma once

#include "core/TemporaryItems.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// What keeps one ImageMagick run to the picture it converts, on top of the
// memory bound every tool runs under: resource limits of our own (never
// above the system's: ImageMagick takes the lower), its pixel cache in a
// private folder, and a policy file of ours that ImageMagick reads after the
// system's. That file only denies, so it can tighten the system's policy and
// never loosen it: no delegate (no shell command at all), no coder that
// draws from a script or reads other files or the network (MSL, MVG, TEXT,
// URL, EPHEMERAL, HTTP...), no "@file" arguments or "|command" names, and no SVG reader unless
// the source is an SVG. The private folder goes when the object does.
class MagickConfinement {
public:
    explicit MagickConfinement(const QString &sourceExtension);
    ~MagickConfinement();
    MagickConfinement(const MagickConfinement &) = delete;
    MagickConfinement &operator=(const MagickConfinement &) = delete;

    // "-limit" options to put before the input.
    static QStringList limitArguments();
    // Options that have ImageMagick print each exception the moment it is
    // raised, one line each as its report words it but without the severity,
    // followed by the function that raised it in brackets (its decoders'
    // warning handlers tell warnings from errors where the report does not):
    // after a failed read it may abort on an assertion before that report.
    static QStringList echoArguments();
    // The variables that point ImageMagick at the policy and the cache folder.
    QList<QPair<QString, QString>> variables() const;
    // The private folder holding the policy, and the cache folder inside it
    // (the one ImageMagick writes to).
    const QString &folder() const { return m_folder; }
    QString cacheFolder() const;
    // `path` with an explicit format prefix for the common picture formats,
    // so that ImageMagick decodes it as what its extension says instead of
    // what its first bytes suggest.
    static QString pinned(const QString &path, const QString &extension);

    // The policy file's content.
    static QByteArray policy(const QString &sourceExtension);

private:
    TemporaryItems m_temporaries;  // the private folder, removed with the object
    QString m_folder;
};
