// The readers module's one entry (see ReadersModule.h). Everything else in
// the module is hidden and bound within it.
#include "ReadersModule.h"

#include "platform/images/PdfRawReaders.h"

extern "C" __attribute__((visibility("default"))) const SipsReadersTable *velmoraSipsReaders()
{
    static constexpr SipsReadersTable table{&PdfRawReaders::readPdfFirstPage, &PdfRawReaders::readCameraRaw};
    return &table;
}
