#include "core/EngineMemoryBounds.h"

#include <QHash>

namespace {

constexpr uint64_t kGiB = uint64_t(1) << 30;

// Written memory for most tools: stand-ins, archivers and mail readers.
constexpr MemoryBound kGeneral{MemoryBound::Kind::data, 4 * kGiB};

const QHash<QString, MemoryBound> &bounds()
{
    using Kind = MemoryBound::Kind;
    static const QHash<QString, MemoryBound> table = {
        // A 4K video to H.264 writes about 3.4 GB with eight cores; encoders
        // grow with the number of threads.
        {QStringLiteral("ffmpeg"), {Kind::data, 8 * kGiB}},
        {QStringLiteral("avconvert"), {Kind::data, 8 * kGiB}},
        // Its pixel cache spills into mapped files, so the whole address
        // space is bounded; its own limits keep ordinary images far below.
        {QStringLiteral("magick"), {Kind::addressSpace, kGiB}},
        {QStringLiteral("soffice"), kGeneral},
        {QStringLiteral("pandoc"), kGeneral},
        {QStringLiteral("unar"), {Kind::data, 2 * kGiB}},
        // Listing holds every entry of an archive; more than the entries
        // Velmora takes from one archive need a fraction of this.
        {QStringLiteral("lsar"), {Kind::data, kGiB}},
        {QStringLiteral("msgconvert"), {Kind::data, 2 * kGiB}},
        {QStringLiteral("zip"), {Kind::data, kGiB}},
        {QStringLiteral("tar"), {Kind::data, kGiB}},
    };
    return table;
}

} // namespace

MemoryBound EngineMemoryBounds::forTool(const QString &toolID)
{
    return bounds().value(toolID, kGeneral);
}

ChildOptions EngineMemoryBounds::optionsFor(const QString &toolID)
{
    return ChildOptions{forTool(toolID)};
}
