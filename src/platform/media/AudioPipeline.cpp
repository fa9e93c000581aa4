/*
 * Turns decoded audio into encoded packets in three stages. swresample converts each frame to the
 * encoder's layout, format and rate, and an audio FIFO collects the samples. Frames of the
 * encoder's size are cut from the FIFO and fed to the encoder, whose packets go to the caller's
 * sink. open must succeed before push is called, and finish drains each stage in turn. Timestamps
 * count samples from the first frame, in a time base of one over the sample rate.
 */
#include "platform/media/AudioPipeline.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdlib>

namespace {

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace

AudioPipeline::~AudioPipeline()
{
    // These FFmpeg functions accept null, so a pipeline whose open stopped part way is freed as
    // well.
    avcodec_free_context(&m_encoder);
    swr_free(&m_resampler);
    if (m_fifo)
        av_audio_fifo_free(m_fifo);
}

bool AudioPipeline::open(const AVCodecContext *decoder, const char *codecName, int bitRate, bool globalHeader,
                         QString *error, int sampleRate, int channels)
{
    const AVCodec *codec = avcodec_find_encoder_by_name(codecName);
    // `error` is written without a null check, so callers must pass one.
    if (!codec) {
        *error = QStringLiteral("No %1 encoder is available.").arg(codecName);
        return false;
    }
    m_encoder = avcodec_alloc_context3(codec);
    AVChannelLayout layout{};
    // A layout with unspecified order or no channels becomes the default layout for its channel
    // count, at least mono.
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || decoder->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&layout, std::max(1, decoder->ch_layout.nb_channels));
    else
        av_channel_layout_copy(&layout, &decoder->ch_layout);
    // More than eight channels fall back to stereo, and an explicit `channels` then overrides
    // either result.
    if (layout.nb_channels > 8)
        av_channel_layout_default(&layout, 2);
    if (channels > 0 && layout.nb_channels != channels) {
        av_channel_layout_uninit(&layout);
        av_channel_layout_default(&layout, channels);
    }
    av_channel_layout_copy(&m_encoder->ch_layout, &layout);

    m_encoder->sample_rate = sampleRate > 0 ? sampleRate : decoder->sample_rate > 0 ? decoder->sample_rate : 44100;
    if (codec->supported_samplerates) {
        // Take the supported rate closest to the source's.
        int best = codec->supported_samplerates[0];
        // Only a strictly closer rate replaces the current one, so ties keep the earlier rate. For
        // example, 22050 asked of 48000, 44100 and 32000 gives 32000.
        for (const int *rate = codec->supported_samplerates; *rate; ++rate)
            if (std::abs(*rate - m_encoder->sample_rate) < std::abs(best - m_encoder->sample_rate))
                best = *rate;
        m_encoder->sample_rate = best;
    }
    m_encoder->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    if (codec->id == AV_CODEC_ID_FLAC)
        m_encoder->sample_fmt = AV_SAMPLE_FMT_S16;
    if (bitRate > 0)
        m_encoder->bit_rate = bitRate;
    // A time base of one sample lets frame pts advance by sample counts.
    m_encoder->time_base = AVRational{1, m_encoder->sample_rate};
    if (globalHeader)
        m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int status = avcodec_open2(m_encoder, codec, nullptr);
    if (status < 0) {
        *error = QStringLiteral("The %1 encoder could not start: %2").arg(codecName, avError(status));
        return false;
    }
    // Encoders that take any frame size, or that set none, get chunks of 4096 samples.
    m_frameSize = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || m_encoder->frame_size <= 0
                      ? 4096
                      : m_encoder->frame_size;

    // The resampler's input side describes the source as it is, not the clamped output layout, so
    // more than eight source channels are mixed down.
    AVChannelLayout inputLayout{};
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || decoder->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&inputLayout, std::max(1, decoder->ch_layout.nb_channels));
    else
        av_channel_layout_copy(&inputLayout, &decoder->ch_layout);
    m_inputRate = decoder->sample_rate > 0 ? decoder->sample_rate : m_encoder->sample_rate;
    status = swr_alloc_set_opts2(&m_resampler, &m_encoder->ch_layout, m_encoder->sample_fmt,
                                 m_encoder->sample_rate, &inputLayout, decoder->sample_fmt, m_inputRate, 0,
                                 nullptr);
    av_channel_layout_uninit(&inputLayout);
    av_channel_layout_uninit(&layout);
    if (status < 0 || (status = swr_init(m_resampler)) < 0) {
        *error = QStringLiteral("The audio could not be resampled: %1").arg(avError(status));
        return false;
    }
    m_fifo = av_audio_fifo_alloc(m_encoder->sample_fmt, m_encoder->ch_layout.nb_channels, m_frameSize);
    return m_fifo != nullptr;
}

bool AudioPipeline::push(const AVFrame *frame, const PacketSink &sink, QString *error)
{
    // This is an upper bound on output for this input plus whatever the resampler still holds. A
    // null frame asks for the flush amount.
    const int capacity = swr_get_out_samples(m_resampler, frame ? frame->nb_samples : 0);
    if (capacity < 0) {
        *error = QStringLiteral("The audio could not be resampled.");
        return false;
    }
    if (capacity > 0) {
        uint8_t **buffers = nullptr;
        if (av_samples_alloc_array_and_samples(&buffers, nullptr, m_encoder->ch_layout.nb_channels, capacity,
                                               m_encoder->sample_fmt, 0)
            < 0) {
            *error = QStringLiteral("Not enough memory for the audio.");
            return false;
        }
        // With null input, swr_convert returns what it still had buffered.
        const int converted = swr_convert(m_resampler, buffers, capacity,
                                          frame ? const_cast<const uint8_t **>(frame->extended_data) : nullptr,
                                          frame ? frame->nb_samples : 0);
        const bool ok = converted >= 0
                        && av_audio_fifo_write(m_fifo, reinterpret_cast<void **>(buffers), converted) == converted;
        av_freep(&buffers[0]);
        av_freep(&buffers);
        if (!ok) {
            *error = QStringLiteral("The audio could not be resampled.");
            return false;
        }
    }
    // Only whole frames leave here; the remainder waits for more input or for finish.
    return encodeFromFifo(false, sink, error);
}

bool AudioPipeline::finish(const PacketSink &sink, QString *error)
{
    // The order matters: drain the resampler into the FIFO, encode its last short frame, then
    // flush the encoder.
    if (!push(nullptr, sink, error) || !encodeFromFifo(true, sink, error))
        return false;
    return send(nullptr, sink, error);
}

bool AudioPipeline::encodeFromFifo(bool final, const PacketSink &sink, QString *error)
{
    // With a frame size of 1024 and 2500 samples held, two frames of 1024 go out and 452 samples
    // stay. On the final pass those 452 go out as a short frame.
    while (av_audio_fifo_size(m_fifo) >= m_frameSize || (final && av_audio_fifo_size(m_fifo) > 0)) {
        const int samples = std::min(m_frameSize, av_audio_fifo_size(m_fifo));
        AVFrame *frame = av_frame_alloc();
        frame->nb_samples = samples;
        frame->format = m_encoder->sample_fmt;
        frame->sample_rate = m_encoder->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout);
        bool ok = av_frame_get_buffer(frame, 0) >= 0
                  && av_audio_fifo_read(m_fifo, reinterpret_cast<void **>(frame->data), samples) == samples;
        if (ok) {
            frame->pts = m_nextPts;
            m_nextPts += samples;
            ok = send(frame, sink, error);
        } else {
            *error = QStringLiteral("Not enough memory for the audio.");
        }
        av_frame_free(&frame);
        if (!ok)
            return false;
    }
    return true;
}

bool AudioPipeline::send(AVFrame *frame, const PacketSink &sink, QString *error)
{
    int status = avcodec_send_frame(m_encoder, frame);
    if (status < 0) {
        *error = QStringLiteral("The audio could not be encoded: %1").arg(avError(status));
        return false;
    }
    AVPacket *packet = av_packet_alloc();
    // Collects every ready packet. Each packet is unreferenced once the sink returns, so a sink
    // that keeps the data must take its own reference.
    while ((status = avcodec_receive_packet(m_encoder, packet)) >= 0) {
        const bool ok = sink(packet);
        av_packet_unref(packet);
        if (!ok) {
            av_packet_free(&packet);
            *error = QStringLiteral("The audio could not be written.");
            return false;
        }
    }
    av_packet_free(&packet);
    // EAGAIN means the encoder wants more input and EOF means it is drained; any other status is
    // an error.
    if (status != AVERROR(EAGAIN) && status != AVERROR_EOF) {
        *error = QStringLiteral("The audio could not be encoded: %1").arg(avError(status));
        return false;
    }
    return true;
}
