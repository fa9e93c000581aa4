/*
 * Serializes 16- and 32-bit integers in little- or big-endian order, either appended to a byte
 * array or written over bytes at an offset. For example, appendLE16 of 0x1234 adds 0x34 then 0x12.
 */
#include "ByteFields.h"

#include <QtEndian>

void ByteFields::appendLE16(QByteArray &out, quint16 value)
{
    char b[2];
    qToLittleEndian(value, b);
    out.append(b, 2);
}

void ByteFields::appendLE32(QByteArray &out, quint32 value)
{
    char b[4];
    qToLittleEndian(value, b);
    out.append(b, 4);
}

void ByteFields::appendBE16(QByteArray &out, quint16 value)
{
    char b[2];
    qToBigEndian(value, b);
    out.append(b, 2);
}

void ByteFields::appendBE32(QByteArray &out, quint32 value)
{
    char b[4];
    qToBigEndian(value, b);
    out.append(b, 4);
}

// The caller must keep offset plus the field width within the array's size, because nothing grows
// the array here.
void ByteFields::putLE16(QByteArray &data, qsizetype offset, quint16 value)
{
    qToLittleEndian(value, data.data() + offset);
}

void ByteFields::putLE32(QByteArray &data, qsizetype offset, quint32 value)
{
    qToLittleEndian(value, data.data() + offset);
}
