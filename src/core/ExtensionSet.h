#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <vector>

// A fixed set of file-name extensions (lower case, no dot), asked "contains?"
// a dozen times for every hop the planner looks at. Its own small table
// answers with an unseeded hash: the keys are ours and never change, while
// Qt's seeded string hash costs over a hundred nanoseconds a call on some
// machines, enough to make readiness of the catalog miss its goal there.
// Reads like the QSet it is built from, which it also hands out.
class ExtensionSet {
public:
    ExtensionSet() = default;
    ExtensionSet(std::initializer_list<const char *> extensions);
    explicit ExtensionSet(const QSet<QString> &extensions);

    bool contains(const QString &extension) const;
    qsizetype size() const { return m_set.size(); }
    bool isEmpty() const { return m_set.isEmpty(); }
    QList<QString> values() const { return m_set.values(); }
    QSet<QString>::const_iterator begin() const { return m_set.cbegin(); }
    QSet<QString>::const_iterator end() const { return m_set.cend(); }
    QSet<QString>::const_iterator cbegin() const { return m_set.cbegin(); }
    QSet<QString>::const_iterator cend() const { return m_set.cend(); }

    operator const QSet<QString> &() const { return m_set; }
    bool operator==(const ExtensionSet &other) const { return m_set == other.m_set; }

private:
    static quint32 hash(QStringView extension);

    QSet<QString> m_set;
    QList<QString> m_keys;
    // A slot holds a key's hash, so that a probe compares only the key it
    // most likely matches, and its index into m_keys plus one (0: empty).
    struct Slot {
        quint32 hash = 0;
        quint32 key = 0;
    };
    std::vector<Slot> m_slots;
};
