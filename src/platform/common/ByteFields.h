#pragma once

#include <QByteArray>
#include <QtGlobal>

// Fixed-size integers written into binary file formats, in the byte order
// the format asks for: appended at the end, or put at an offset that exists.
class ByteFields
{
public:
    static void appendLE16(QByteArray &out, quint16 value);
    static void appendLE32(QByteArray &out, quint32 value);
    static void appendBE16(QByteArray &out, quint16 value);
    static void appendBE32(QByteArray &out, quint32 value);
    static void putLE16(QByteArray &data, qsizetype offset, quint16 value);
    static void putLE32(QByteArray &data, qsizetype offset, quint32 value);
};
