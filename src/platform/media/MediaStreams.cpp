/*
 * Shared plumbing for the media functions: one-time silencing of the libraries' logging, error
 * texts, and opening of inputs, decoders and the rotation of a stream. openInput is the way every
 * operation gets its file. It silences logging first, limits which demuxers and protocols may read
 * the file, and probes the streams before returning. openDecoder gives frames whose timestamps are
 * in the stream's own time base, which stillFrame and transcodeMovie rely on.
 */
#include "platform/media/MediaStreams.h"

#include "platform/media/DemuxerPolicy.h"
#include "platform/media/MediaAccess.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>
#include <mutex>

namespace MediaStreams {

using MediaAccess::soundDesignerChannels;
using MediaAccess::soundDesignerSampleRate;

void quietLibraries()
{
    // std::call_once keeps concurrent first callers from racing on the level.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// Returns null with `error` set on any failure; the context is owned by Input as soon as it is
// open.
Input openInput(const QString &path, QString *error)
{
    quietLibraries();
    AVFormatContext *context = nullptr;
    // A Sound Designer II data fork carries no header to probe.
    const AVInputFormat *format = nullptr;
    AVDictionary *options = nullptr;
    // Raw samples have no header, so .sd2 is read with the s16be demuxer at the fixed rate and
    // layout.
    if (path.endsWith(QLatin1String(".sd2"), Qt::CaseInsensitive)) {
        format = av_find_input_format("s16be");
        av_dict_set_int(&options, "sample_rate", soundDesignerSampleRate, 0);
        av_dict_set(&options, "ch_layout", soundDesignerChannels == 2 ? "stereo" : "mono", 0);
    }
    // The file alone, as the kind its name says: no playlist, list or
    // sequence that names other files, no script that makes media.
    av_dict_set(&options, "format_whitelist", DemuxerPolicy::formatWhitelistFor(QFileInfo(path).suffix()).constData(), 0);
    av_dict_set(&options, "protocol_whitelist", DemuxerPolicy::protocolWhitelist().constData(), 0);
    int status = avformat_open_input(&context, QFile::encodeName(path).constData(), format, &options);
    // Entries the demuxer did not use are left in the dictionary and freed here.
    av_dict_free(&options);
    if (status < 0) {
        fail(error, QStringLiteral("The file could not be opened as media: %1").arg(avError(status)));
        return nullptr;
    }
    // Taken into Input before probing so that a probing failure still closes the file.
    Input input(context);
    status = avformat_find_stream_info(context, nullptr);
    if (status < 0) {
        fail(error, QStringLiteral("The media streams could not be read: %1").arg(avError(status)));
        return nullptr;
    }
    return input;
}

Codec openDecoder(const AVStream *stream, QString *error)
{
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        fail(error, QStringLiteral("No decoder for the %1 stream.").arg(avcodec_get_name(stream->codecpar->codec_id)));
        return nullptr;
    }
    Codec decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    // Sets the time base of the frames' timestamps, such as best_effort_timestamp, to the
    // stream's.
    decoder->pkt_timebase = stream->time_base;
    const int status = avcodec_open2(decoder.get(), codec, nullptr);
    if (status < 0) {
        fail(error, QStringLiteral("The %1 decoder could not start: %2").arg(codec->name, avError(status)));
        return nullptr;
    }
    return decoder;
}

double displayRotation(const AVStream *stream)
{
    size_t size = 0;
    const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // A display matrix is nine 32-bit values; anything shorter is treated as no rotation.
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    // The library gives a counterclockwise angle, so it is negated: a matrix read as -90 yields
    // 90. A degenerate matrix yields NaN, which becomes 0.
    const double angle = -av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
    return std::isnan(angle) ? 0 : angle;
}

} // namespace MediaStreams
