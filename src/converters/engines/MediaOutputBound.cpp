#include "converters/engines/MediaOutputBound.h"

#include "converters/engines/ArchiveSafety.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Far more than any recording of that size decodes to (a 6 kbit/s voice
// recording grows about 250 times as WAV), and at least 1 GiB.
constexpr qint64 leastBound = qint64(1) << 30;
constexpr qint64 sizeRatio = 512;

// Decoded sound: the widest sample a target keeps (24-bit lossless in 32
// bits), the highest rate a target resamples to (Opus's 48 kHz), and room
// for headers, packet framing and the declared length being a little short.
constexpr double bytesPerSample = 4;
constexpr double leastRate = 48000;
constexpr double soundMargin = 2;

// The length a file declares is its own word, so the room it makes is
// capped by a ratio of the file's size too: above what silence, the most
// compact honest sound, decodes to as WAV (stereo Vorbis about 1,500 times
// its size, stereo FLAC 1,100, 96 kHz 5.1 FLAC 2,800, 192 kHz 7.1 FLAC
// 5,500), far below what a few kilobytes declaring a million hours claim.
constexpr qint64 declaredRatio = 8192;

constexpr qint64 largest = std::numeric_limits<qint64>::max();

qint64 timesSize(qint64 inputBytes, qint64 ratio)
{
    const qint64 size = std::max<qint64>(inputBytes, 0);
    return size > largest / ratio ? largest : size * ratio;
}

qint64 sizeBound(qint64 inputBytes)
{
    return std::max(leastBound, timesSize(inputBytes, sizeRatio));
}

std::optional<qint64> soundBound(const std::optional<MediaAccess::SoundExtent> &sound)
{
    if (!sound || !std::isfinite(sound->seconds) || sound->seconds <= 0 || sound->sampleRate <= 0
        || sound->channels <= 0)
        return std::nullopt;
    const double bytes = sound->seconds * std::max<double>(sound->sampleRate, leastRate) * sound->channels
        * bytesPerSample * soundMargin;
    return bytes >= double(largest) ? largest : qint64(bytes);
}

QString clockText(double seconds)
{
    const qint64 whole = qint64(std::ceil(seconds));
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600)
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

MediaOutputBound::MediaOutputBound(qint64 inputBytes, const std::optional<MediaAccess::SoundExtent> &sound,
                                   std::optional<quint64> available)
    : m_bytes(sizeBound(inputBytes)), m_inputBytes(std::max<qint64>(inputBytes, 0))
{
    const std::optional<qint64> bySound = soundBound(sound);
    if (!bySound || *bySound <= m_bytes)
        return;
    const qint64 mostDeclared = timesSize(inputBytes, declaredRatio);
    if (mostDeclared <= m_bytes)
        return;
    if (*bySound > mostDeclared) {
        // More sound than such a file can hold: the ratio is the limit.
        m_bytes = mostDeclared;
    } else {
        m_seconds = sound->seconds;
        m_limit = Limit::soundLength;
        m_bytes = *bySound;
    }
    if (!available)
        return;
    // The same margin as unpacking leaves.
    const quint64 margin = ArchiveSafety::freeSpaceMargin;
    const quint64 spare = *available > margin ? *available - margin : 0;
    if (spare < quint64(m_bytes)) {
        // Below the size bound nothing changes: that much was always allowed.
        m_bytes = std::max(sizeBound(inputBytes), qint64(spare));
        m_limit = m_bytes > sizeBound(inputBytes) ? Limit::freeSpace : Limit::inputSize;
    }
}

MediaOutputBound MediaOutputBound::of(const QString &input, const QString &output)
{
    // Only a file on disk is probed: opening a pipe or a device would wait.
    const QFileInfo source(input);
    return MediaOutputBound(source.size(), source.isFile() ? MediaAccess::soundExtent(input) : std::nullopt,
                            ArchiveSafety::availableBytes(QFileInfo(output).absolutePath()));
}

QString MediaOutputBound::stoppedText() const
{
    const qint64 megabytes = m_bytes >> 20;
    switch (m_limit) {
    case Limit::soundLength:
        return QStringLiteral("the result grew past %1 MB, more than the %2 of sound the file declares can make, "
                              "and was stopped.")
            .arg(megabytes)
            .arg(clockText(m_seconds));
    case Limit::freeSpace:
        return QStringLiteral("the result grew past %1 MB and would have left less than %2 MB free on the disk "
                              "it is written to, and was stopped.")
            .arg(megabytes)
            .arg(ArchiveSafety::freeSpaceMargin >> 20);
    case Limit::inputSize:
        break;
    }
    return QStringLiteral("the result grew past %1 MB from a file of %2 KB, more than such a file can hold, and "
                          "was stopped.")
        .arg(megabytes)
        .arg((m_inputBytes + 1023) / 1024);
}
