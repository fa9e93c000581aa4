/*
 * Converts text in any charset that iconv names into a QString in two ways. decodeStrict converts
 * to UTF-8 through a handle that closes its converter, growing the buffer as needed, and gives no
 * value on invalid input. decode converts to UTF-16LE, replacing undecodable bytes, and sends
 * UTF-8 names straight to Qt's decoder. isKnown only checks whether iconv can open a converter for
 * a name, and isValidUtf8 reports whether a stateless UTF-8 decode hit an error.
 */
#include "CharsetDecoder.h"

#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>
#include <vector>

namespace {

class IconvHandle {
public:
    // iconv_open signals failure with (iconv_t)-1, which valid() tests and the destructor
    // respects.
    explicit IconvHandle(const char *from) : m_cd(iconv_open("UTF-8", from)) {}
    ~IconvHandle()
    {
        if (valid())
            iconv_close(m_cd);
    }
    // Copying is disabled so that only one handle ever closes a converter.
    IconvHandle(const IconvHandle &) = delete;
    IconvHandle &operator=(const IconvHandle &) = delete;
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

} // namespace

std::optional<QString> CharsetDecoder::decodeStrict(QByteArrayView bytes, const QByteArray &iconvName)
{
    IconvHandle cd(iconvName.constData());
    if (!cd.valid())
        return std::nullopt;
    QByteArray out;
    // Allows four output bytes per input byte plus slack, so 10 input bytes get 56.
    out.resize(bytes.size() * 4 + 16);
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        const size_t r = iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
        if (r != size_t(-1))
            continue;
        if (errno != E2BIG)
            return std::nullopt;  // invalid or incomplete sequence
        // On E2BIG the buffer doubles. The write pointer is rebuilt from the byte count already
        // written, because resize may move the data.
        const qsizetype used = outPtr - out.data();
        out.resize(out.size() * 2);
        outPtr = out.data() + used;
        outLeft = size_t(out.size() - used);
    }
    // Flush a stateful encoding's shift sequence.
    if (iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft) == size_t(-1))
        return std::nullopt;
    out.truncate(outPtr - out.data());
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(out);
    // The UTF-8 that iconv produced is checked again by Qt, and any decoding error still rejects
    // the result.
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> CharsetDecoder::decode(const QByteArray &bytes, const QString &charset)
{
    // The name is trimmed and upper-cased first, so " utf8 " takes the Qt path.
    const QString name = charset.trimmed().toUpper();
    if (name == QLatin1String("UTF-8") || name == QLatin1String("UTF8")) {
        QStringDecoder dec(QStringDecoder::Utf8);
        // Qt's default UTF-8 decoding replaces invalid sequences, so this path always yields a
        // value.
        return QString(dec(bytes));
    }
    // An unknown charset name gives no value.
    iconv_t cd = iconv_open("UTF-16LE", name.toLatin1().constData());
    if (cd == iconv_t(-1))
        return std::nullopt;
    std::vector<char> out(size_t(bytes.size()) * 4 + 16);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *outp = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        const size_t r = iconv(cd, &in, &inLeft, &outp, &outLeft);
        if (r == size_t(-1)) {
            if (errno == EILSEQ || errno == EINVAL) {
                // Undecodable byte: replace it and go on.
                ++in;
                --inLeft;
                if (outLeft >= 2) {
                    *outp++ = char(0xFD);
                    *outp++ = char(0xFF);
                    outLeft -= 2;
                }
                continue;
            }
            break;
        }
    }
    iconv_close(cd);
    const size_t produced = out.size() - outLeft;
    // Halving the byte count gives UTF-16 code units, so 6 bytes become 3 characters.
    return QString(reinterpret_cast<const QChar *>(out.data()), qsizetype(produced / 2));
}

bool CharsetDecoder::isKnown(const QString &charset)
{
    // Unlike decode, the name is only trimmed, not upper-cased, and UTF-8 gets no special case.
    iconv_t cd = iconv_open("UTF-16LE", charset.trimmed().toLatin1().constData());
    if (cd == iconv_t(-1))
        return false;
    iconv_close(cd);
    return true;
}

bool CharsetDecoder::isValidUtf8(const QByteArray &bytes)
{
    // A stateless decoder holds back no unfinished sequence, so a truncated final character counts
    // as an error.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoded text is produced only so that the decoder runs; its error state is the result.
    const QString s = dec(bytes);
    Q_UNUSED(s);
    return !dec.hasError();
}
