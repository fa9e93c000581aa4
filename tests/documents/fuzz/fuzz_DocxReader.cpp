// libFuzzer entry for the Docx document reader: any input must end in a
// document or an error, never a crash or a hang.

#include "platform/DocxReader.h"
#include "platform/SandboxedTextDocument.h"

#include <QGuiApplication>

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
    DocxReader::read(bytes, &doc, &error);
    return 0;
}
