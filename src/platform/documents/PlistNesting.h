#pragma once

#include <QByteArray>

// How deeply a property list nests its arrays and dictionaries, measured
// without building it. libplist reads nested containers recursively, so a
// list nested deeply enough exhausts the stack of whoever reads it; the
// readers ask this first and refuse such a list.
class PlistNesting {
public:
    enum class Verdict { Within, TooDeep, Damaged };

    // `data` is a binary ("bplist00") or an XML property list.
    static Verdict check(const QByteArray &data, int limit);

private:
    static Verdict checkBinary(const QByteArray &data, int limit);
    static Verdict checkXml(const QByteArray &data, int limit);
};
