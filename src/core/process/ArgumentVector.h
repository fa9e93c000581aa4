#pragma once

#include <QByteArray>
#include <QStringList>
#include <vector>

// The argv array of a child: the program's path, then each argument in
// UTF-8, then the terminating null pointer. Owns the bytes it points into.
class ArgumentVector {
public:
    ArgumentVector(const QByteArray &path, const QStringList &arguments);
    ArgumentVector(const ArgumentVector &) = delete;
    ArgumentVector &operator=(const ArgumentVector &) = delete;

    char *const *data() { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_bytes;
    std::vector<char *> m_pointers;
};
