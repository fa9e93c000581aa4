/*
 * A fixed set of extensions is laid out in a power-of-two open-addressing table with linear
 * probing. Each slot stores the key's hash and its index into m_keys.
 */
#include "core/ExtensionSet.h"

#include <cstring>

ExtensionSet::ExtensionSet(std::initializer_list<const char *> extensions)
{
    QSet<QString> set;
    for (const char *extension : extensions)
        set.insert(QString::fromLatin1(extension));
    *this = ExtensionSet(set);
}

ExtensionSet::ExtensionSet(const QSet<QString> &extensions) : m_set(extensions), m_keys(extensions.values())
{
    // Open addressing at most half full, so a probe ends within a few slots.
    size_t capacity = 8;
    // The table has at least twice as many slots as keys. For example, 5 keys need at least 10
    // slots, so capacity grows from 8 to 16.
    while (capacity < size_t(m_keys.size()) * 2)
        capacity *= 2;
    m_slots.assign(capacity, Slot{});
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        const quint32 h = hash(m_keys[i]);
        // Capacity is a power of two, so masking with capacity − 1 gives the slot for a hash.
        size_t slot = h & (capacity - 1);
        while (m_slots[slot].key != 0)
            slot = (slot + 1) & (capacity - 1);
        // The index is stored plus one, so that a key of 0 can mark an empty slot.
        m_slots[slot] = Slot{h, quint32(i + 1)};
    }
}

quint32 ExtensionSet::hash(QStringView extension)
{
    // FNV-1a over the UTF-16 code units.
    quint32 h = 2166136261u;
    for (const QChar c : extension) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

bool ExtensionSet::contains(const QString &extension) const
{
    if (m_slots.empty())
        return false;
    const size_t mask = m_slots.size() - 1;
    const quint32 h = hash(extension);
    // A probe stops at the first empty slot. Since the table is at most half full, one always
    // exists.
    for (size_t slot = h & mask; m_slots[slot].key != 0; slot = (slot + 1) & mask) {
        if (m_slots[slot].hash != h)
            continue;
        const QString &key = m_keys[m_slots[slot].key - 1];
        // A matching hash alone does not prove a match, so the UTF-16 contents are compared as
        // well.
        if (key.size() == extension.size()
            && std::memcmp(key.constData(), extension.constData(), size_t(key.size()) * sizeof(QChar)) == 0)
            return true;
    }
    return false;
}
