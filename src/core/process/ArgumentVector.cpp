/*
 * Builds the argv array. Pointers are taken once every string is stored, and the array ends with
 * the null pointer that exec expects.
 */
#include "core/process/ArgumentVector.h"

ArgumentVector::ArgumentVector(const QByteArray &path, const QStringList &arguments)
{
    m_bytes.reserve(arguments.size() + 1);
    m_bytes.push_back(path);
    for (const QString &argument : arguments)
        m_bytes.push_back(argument.toUtf8());
    m_pointers.reserve(m_bytes.size() + 1);
    for (QByteArray &bytes : m_bytes)
        m_pointers.push_back(bytes.data());
    m_pointers.push_back(nullptr);
}
