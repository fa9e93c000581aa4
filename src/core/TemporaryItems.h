#pragma once

#include "core/ConversionEngine.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

// Owns the temporary items of one step and removes them when it goes out of
// scope, on success and on every failure path.
class TemporaryItems {
public:
    TemporaryItems() = default;
    explicit TemporaryItems(const QString &path) { m_paths.append(path); }
    ~TemporaryItems() { ConversionEngine::cleanupTemporary(m_paths); }
    TemporaryItems(const TemporaryItems &) = delete;
    TemporaryItems &operator=(const TemporaryItems &) = delete;

    // Takes `path` into care and returns it.
    const QString &add(const QString &path)
    {
        m_paths.append(path);
        return m_paths.last();
    }

    // A new "Velmora-<UUID>.<extension>" name inside a folder of mode 0700
    // that this owner makes on first use, so that no other user can read what
    // a step writes there (an e-mail's page, a document's PDF). Creates only
    // the folder. Throws PlatformError when it cannot be made.
    QString newFile(const QString &extension)
    {
        if (m_folder.isEmpty())
            m_folder = add(ConversionEngine::makeTemporaryDirectory());
        return m_folder + QLatin1Char('/') + QFileInfo(ConversionEngine::temporaryFileURL(extension)).fileName();
    }

private:
    QStringList m_paths;
    QString m_folder;
};
