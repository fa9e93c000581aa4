// libFuzzer entry for one document reader, chosen by the build
// (VELMORA_FUZZ_READER names the class, VELMORA_FUZZ_READER_HEADER its
// header): any input must end in a document or an error, never a crash or
// a hang.

#include VELMORA_FUZZ_READER_HEADER
#include "platform/documents/SandboxedTextDocument.h"

#include <QGuiApplication>

namespace {

template <typename Reader>
void readWith(const QByteArray &bytes, SandboxedTextDocument *doc, QString *error)
{
    // The plain-text reader also takes an encoding; an empty one is detected.
    if constexpr (requires { Reader::read(bytes, QString(), doc, error); })
        Reader::read(bytes, QString(), doc, error);
    else
        Reader::read(bytes, doc, error);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    SandboxedTextDocument doc;
    QString error;
    readWith<VELMORA_FUZZ_READER>(bytes, &doc, &error);
    return 0;
}
