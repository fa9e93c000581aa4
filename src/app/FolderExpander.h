#pragma once

#include <QList>
#include <QUrl>

// Turns dropped or picked items into the files to queue: plain files as
// given, folders into the regular files inside them (recursively). Hidden
// entries, the contents of packages (.app, .rtfd and the like) and symbolic
// links are skipped, so nothing outside a folder is ever reached through it.
// Folder contents stop once `limit` items were collected in one call; the
// folders cut short that way are reported, so the caller can say so.
class FolderExpander {
public:
    // A folder that holds more regular files than were taken from it.
    struct Cut {
        QUrl folder;
        qsizetype taken = 0;
    };
    struct Result {
        QList<QUrl> files;
        QList<Cut> cuts;
    };

    explicit FolderExpander(qsizetype limit = 1000) : m_limit(limit) {}

    Result expand(const QList<QUrl> &urls) const;
    qsizetype limit() const { return m_limit; }

    // Whether a folder with this name is a package, opaque to expansion.
    static bool isPackageName(const QString &name);

private:
    // Appends the folder's files up to the limit; true when a file was left.
    bool enumerate(const QByteArray &folder, QList<QUrl> &result) const;

    qsizetype m_limit;
};
