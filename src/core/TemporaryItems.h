#pragma once

#include "core/ConversionEngine.h"
#include "core/FolderLock.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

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

    // A new private folder (mode 0700) in its care, its name ending in
    // `suffix`, marked in use for as long as this owner lives: when the
    // process is killed meanwhile, the next start removes it. Throws
    // PlatformError when it cannot be made.
    QString newFolder(const QString &suffix = QString())
    {
        const QString folder = add(ConversionEngine::makeTemporaryDirectory(suffix));
        m_locks.push_back(std::make_unique<FolderLock>(folder));
        return folder;
    }

    // A new "Velmora-<UUID>.<extension>" name inside a folder of mode 0700
    // that this owner makes on first use, so that no other user can read what
    // a step writes there (an e-mail's page, a document's PDF). Creates only
    // the folder. Throws PlatformError when it cannot be made.
    QString newFile(const QString &extension)
    {
        if (m_folder.isEmpty())
            m_folder = newFolder();
        return m_folder + QLatin1Char('/') + QFileInfo(ConversionEngine::temporaryFileURL(extension)).fileName();
    }

private:
    QStringList m_paths;
    QString m_folder;
    // Freed after the folders are removed (members end after the destructor's body).
    std::vector<std::unique_ptr<FolderLock>> m_locks;
};
