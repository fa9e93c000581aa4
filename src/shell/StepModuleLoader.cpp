// The program's way into the converters. They and the libraries they decode
// with (FFmpeg, libheif, LibRaw, Tesseract, qpdf, libarchive, Qt PDF) are a
// module of their own, loaded at the first conversion: the window starts
// without them. Built into the program alone; tests link the converters.
#include "core/AppPaths.h"
#include "core/Errors.h"
#include "core/StepDispatch.h"

#include <QDir>
#include <QFile>
#include <dlfcn.h>

namespace ConversionEngine {

namespace {

using Entry = void (*)(const StepRunner &, const QString &, const QString &, const QString &, const QString &,
                       const StepContext &);

QString modulePath()
{
    return QDir::cleanPath(AppPaths::executableDirectory() + QStringLiteral("/../lib/velmora/velmora-steps.so"));
}

Entry loadEntry()
{
    const QByteArray path = QFile::encodeName(modulePath());
    void *module = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        throw PlatformError(QStringLiteral("Velmora's converters could not be loaded (") +
                            QString::fromLocal8Bit(dlerror()) + QStringLiteral("). Reinstall Velmora."));
    auto entry = reinterpret_cast<Entry>(dlsym(module, "velmoraPerformStep"));
    if (!entry)
        throw PlatformError(QStringLiteral("Velmora's converters are damaged: ") + QString::fromLocal8Bit(path) +
                            QStringLiteral(" has no entry. Reinstall Velmora."));
    return entry;
}

} // namespace

void performStep(const StepRunner &runner, const QString &from, const QString &to, const QString &input,
                 const QString &output, const StepContext &context)
{
    // Loaded once, on the first step of any run; a failed load is tried
    // again at the next step.
    static const Entry entry = loadEntry();
    entry(runner, from, to, input, output, context);
}

} // namespace ConversionEngine
