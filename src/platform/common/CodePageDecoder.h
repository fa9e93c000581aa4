#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <array>

// Text in a Windows code page, single-byte (1252, 874 …) or double-byte
// (932, 936, 949, 950), decoded through iconv. Single-byte code pages are
// looked up in a table built once per decoder; double-byte ones keep their
// iconv conversion open for the decoder's life.
class CodePageDecoder
{
public:
    CodePageDecoder() = default;
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder &) = delete;
    CodePageDecoder &operator=(const CodePageDecoder &) = delete;

    // The code page of a Windows character set (RTF's \fcharsetN); 0 for the
    // sets that mean "the document's code page" (ANSI, default, symbol).
    static int codePageOfCharset(int charset);

    // Whether iconv can decode `codePage`.
    bool isKnown(int codePage);
    // `bytes` in `codePage`; bytes it cannot decode become U+FFFD. An
    // unknown code page decodes as Windows-1252.
    QString decode(QByteArrayView bytes, int codePage);

private:
    struct Table {
        bool known = false;
        bool singleByte = true;
        std::array<QChar, 256> chars{};
        void *conversion = nullptr; // iconv_t, double-byte code pages only
    };
    const Table &table(int codePage);

    QHash<int, Table> m_tables;
};
