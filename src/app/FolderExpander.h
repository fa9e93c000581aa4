#pragma once

#include <QList>
#include <QUrl>

// Turns dropped or picked items into the files to queue: plain files as
// given, folders into the regular files inside them (recursively). Hidden
// entries, the contents of packages (.app, .rtfd and the like) and symbolic
// links are skipped, so nothing outside a folder is ever reached through it.
// Folder contents stop once `limit` items were collected in one call.
class FolderExpander {
public:
    explicit FolderExpander(qsizetype limit = 1000) : m_limit(limit) {}

    QList<QUrl> expand(const QList<QUrl> &urls) const;

    // Whether a folder with this name is a package, opaque to expansion.
    static bool isPackageName(const QString &name);

private:
    void enumerate(const QByteArray &folder, QList<QUrl> &result) const;

    qsizetype m_limit;
};
