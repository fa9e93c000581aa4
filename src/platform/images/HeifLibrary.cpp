/*
 * Loads libheif at run time and resolves each function listed in VELMORA_HEIF_FUNCTIONS into the
 * single HeifLibrary instance. get runs load exactly once, guarded by std::call_once, and keeps
 * the outcome. Later calls return either the ready instance or the same stored error.
 */
#include "platform/images/HeifLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace {

// The run-time name of the library the header belongs to.
static_assert(LIBHEIF_NUMERIC_VERSION >> 24 == 1, "the library name follows the major version");
// The static_assert above ties this library name to the major version of the heif.h header being
// compiled against.
constexpr const char *libraryName = "libheif.so.1";

} // namespace

const HeifLibrary *HeifLibrary::get(QString *error)
{
    static HeifLibrary library;
    static QString loadError;
    static bool loaded = false;
    static std::once_flag once;
    // call_once makes concurrent first callers wait for a single load. A failed load is never
    // retried.
    std::call_once(once, [] { loaded = library.load(&loadError); });
    // Every caller after a failure gets the error from that first attempt.
    if (!loaded && error)
        *error = loadError;
    return loaded ? &library : nullptr;
}

bool HeifLibrary::load(QString *error)
{
    // Never closed: the codecs stay registered until the process ends.
    void *handle = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *error = QStringLiteral("The HEIF library could not be loaded: %1").arg(QString::fromLocal8Bit(dlerror()));
        return false;
    }
#define VELMORA_HEIF_RESOLVE(name)                                                                                 \
    name = reinterpret_cast<decltype(name)>(dlsym(handle, #name));                                                \
    if (!name) {                                                                                                   \
        *error = QStringLiteral("The HEIF library lacks %1.").arg(QLatin1String(#name));                           \
        return false;                                                                                              \
    }
    // Resolves each listed function by name into its member. The first missing symbol stops the
    // load with that function's name in the error.
    VELMORA_HEIF_FUNCTIONS(VELMORA_HEIF_RESOLVE)
#undef VELMORA_HEIF_RESOLVE
    const heif_error result = heif_init(nullptr);
    if (result.code != heif_error_Ok) {
        *error = QStringLiteral("The HEIF library could not be initialised: %1")
                     .arg(QString::fromUtf8(result.message ? result.message : "unknown error"));
        return false;
    }
    return true;
}
