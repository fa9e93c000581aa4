#pragma once

#include <QString>
#include <functional>

// The permission questions asked before a file is converted.
struct FileAccess {
    std::function<bool(const QString &path)> isReadable;
    std::function<bool(const QString &path)> isWritable;

    // The current user's access as the system reports it.
    static FileAccess standard();
};
