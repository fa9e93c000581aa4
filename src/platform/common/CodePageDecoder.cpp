/*
 * Decodes bytes in a Windows code page into a QString. table() builds a Table the first time a
 * code page is asked for and caches it in m_tables. A page whose 256 byte values decode through
 * CharsetDecoder to exactly 256 characters becomes a lookup array. Any other known page keeps an
 * open iconv conversion to UTF-16LE, which the destructor closes. decode() uses code page 1252
 * instead whenever the page asked for is not known.
 */
#include "CodePageDecoder.h"

#include "platform/common/CharsetDecoder.h"

#include <cerrno>
#include <iconv.h>
#include <vector>

// Unlisted charsets give 0, which table() never marks known because it needs a page above 0, so
// decode() then uses 1252.
int CodePageDecoder::codePageOfCharset(int charset)
{
    switch (charset) {
    case 77: return 10000;  // Mac Roman
    case 128: return 932;   // Japanese (Shift-JIS)
    case 129: return 949;   // Korean (Hangul)
    case 130: return 1361;  // Korean (Johab)
    case 134: return 936;   // Simplified Chinese (GBK)
    case 136: return 950;   // Traditional Chinese (Big5)
    case 161: return 1253;  // Greek
    case 162: return 1254;  // Turkish
    case 163: return 1258;  // Vietnamese
    case 177: return 1255;  // Hebrew
    case 178: return 1256;  // Arabic
    case 186: return 1257;  // Baltic
    case 204: return 1251;  // Cyrillic
    case 222: return 874;   // Thai
    case 238: return 1250;  // Central European
    case 254: return 437;   // PC 437
    case 255: return 850;   // OEM
    default: return 0;
    }
}

CodePageDecoder::~CodePageDecoder()
{
    for (const Table &t : std::as_const(m_tables))
        if (t.conversion)
            iconv_close(iconv_t(t.conversion));
}

const CodePageDecoder::Table &CodePageDecoder::table(int codePage)
{
    const auto found = m_tables.constFind(codePage);
    if (found != m_tables.constEnd())
        return *found;
    Table t;
    // Page 10000 has a name of its own; every other page is named "CP" plus its number, so 932
    // gives "CP932".
    const QString name = codePage == 10000 ? QStringLiteral("MACINTOSH") : QStringLiteral("CP%1").arg(codePage);
    if (codePage > 0 && codePage < 100000 && CharsetDecoder::isKnown(name)) {
        t.known = true;
        // A single-byte code page turns the 256 byte values into 256 characters.
        QByteArray all(256, 0);
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        const auto chars = CharsetDecoder::decode(all, name);
        // No result, or any count other than exactly 256 characters, sends the page to the iconv
        // path instead.
        t.singleByte = chars && chars->size() == 256;
        if (t.singleByte) {
            for (int i = 0; i < 256; ++i)
                t.chars[size_t(i)] = chars->at(i);
        } else {
            const iconv_t cd = iconv_open("UTF-16LE", name.toLatin1().constData());
            if (cd == iconv_t(-1))
                t.known = false;
            else
                t.conversion = cd;
        }
    }
    // An unknown page is cached too, so the lookup and the iconv_open attempt are not repeated for
    // it.
    return *m_tables.insert(codePage, t);
}

bool CodePageDecoder::isKnown(int codePage)
{
    return table(codePage).known;
}

QString CodePageDecoder::decode(QByteArrayView bytes, int codePage)
{
    const Table *t = &table(codePage);
    if (!t->known)
        t = &table(1252);
    if (t->singleByte) {
        QString out(bytes.size(), Qt::Uninitialized);
        QChar *o = out.data();
        for (char c : bytes)
            *o++ = t->chars[uchar(c)];
        return out;
    }
    // Double-byte: a byte that starts no valid character becomes U+FFFD.
    const iconv_t cd = iconv_t(t->conversion);
    // Resets the conversion's shift state, because the same iconv_t is reused from one call to the
    // next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Gives four output bytes per input byte plus sixteen as room for the UTF-16 result.
    std::vector<char> out(size_t(bytes.size()) * 4 + 16);
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char *outp = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outp, &outLeft) != size_t(-1))
            continue;
        // Only invalid or truncated input is skipped over. Any other error ends decoding and keeps
        // what was produced so far.
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // Drops one offending byte. While room remains, it writes U+FFFD as its two little-endian
        // bytes.
        ++in;
        --inLeft;
        if (outLeft >= 2) {
            *outp++ = char(0xFD);
            *outp++ = char(0xFF);
            outLeft -= 2;
        }
    }
    // The bytes produced are out.size() - outLeft, and halving them gives the count of UTF-16
    // units.
    return QString(reinterpret_cast<const QChar *>(out.data()), qsizetype((out.size() - outLeft) / 2));
}
