#pragma once

#include "core/ConversionEngine.h"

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

private:
    QStringList m_paths;
};
