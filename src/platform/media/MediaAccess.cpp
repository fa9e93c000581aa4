/*
 * Reads a media file's declared length and sound shape, and rewrites audio or movies into another
 * container through libavformat and libavcodec. Every entry point first opens its input through
 * openInput. The transcoders then follow a fixed order: open the output muxer on a TemporaryOutput
 * path, create and fill its streams, write the header, and move packets from av_read_frame to
 * av_interleaved_write_frame. On the way, each packet is either copied as it is or decoded and
 * encoded again, through AudioPipeline for sound or an H.264 encoder for pictures. Last, they
 * flush decoders and encoders with null input, write the trailer, close the file and commit it;
 * any earlier failure returns before commit.
 */
#include "platform/media/MediaAccess.h"

#include "platform/media/AudioPipeline.h"
#include "platform/media/MediaStreams.h"
#include "platform/common/TemporaryOutput.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace MediaAccess {

using namespace MediaStreams;

namespace {

// Carries the display matrix over, so a copied or re-encoded video keeps its rotation. A stream
// with no matrix counts as success; false means only that the new side data could not be
// allocated.
bool copySideData(const AVStream *from, AVStream *to)
{
    size_t size = 0;
    const uint8_t *matrix = av_stream_get_side_data(from, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix)
        return true;
    uint8_t *copy = av_stream_new_side_data(to, AV_PKT_DATA_DISPLAYMATRIX, size);
    if (!copy)
        return false;
    std::memcpy(copy, matrix, size);
    return true;
}

// The muxer is chosen by its FFmpeg name (for example "mov" or "adts"), not guessed from the path.
// Null is returned, with `error` set, when that name is unknown.
Output openOutput(const char *muxer, const QString &path, QString *error)
{
    AVFormatContext *context = nullptr;
    const int status = avformat_alloc_output_context2(&context, nullptr, muxer, QFile::encodeName(path).constData());
    if (status < 0 || !context) {
        fail(error, QStringLiteral("The %1 container is not available: %2").arg(muxer, avError(status)));
        return nullptr;
    }
    return Output(context);
}

// Must run after every output stream has its codec parameters, because the header is written from
// them. On failure the opened pb is left to the Output deleter to close.
bool startWriting(AVFormatContext *output, const QString &path, QString *error)
{
    int status = avio_open(&output->pb, QFile::encodeName(path).constData(), AVIO_FLAG_WRITE);
    if (status >= 0)
        status = avformat_write_header(output, nullptr);
    if (status < 0)
        return fail(error, QStringLiteral("The output could not be started: %1").arg(avError(status)));
    return true;
}

// One video stream decoded and encoded again as H.264.
struct VideoTranscode {
    // The source stream's decoder, opened by openDecoder.
    Codec decoder;
    // Set up by openVideoEncoder at the decoder's size, always in YUV 4:2:0.
    Codec encoder;
    // Created only on the first decoded frame that is not YUV 4:2:0, from that frame's format and
    // size; null while frames already match.
    SwsContext *scaler = nullptr;
    // Reused target for every converted picture, allocated once at the encoder's size.
    Frame converted;
    ~VideoTranscode() { sws_freeContext(scaler); }
};

// Prefers libx264 by name and falls back to any registered H.264 encoder.
bool openVideoEncoder(VideoTranscode &video, const AVStream *in, bool globalHeader, QString *error)
{
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec)
        return fail(error, QStringLiteral("No H.264 encoder is available."));
    video.encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext *enc = video.encoder.get();
    // Width, height and aspect come from the decoder, so pictures are only converted in pixel
    // format, never resized.
    enc->width = video.decoder->width;
    enc->height = video.decoder->height;
    enc->sample_aspect_ratio = video.decoder->sample_aspect_ratio;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    // The input stream's time base is shared, so decoded timestamps (already in that base, see
    // openDecoder's pkt_timebase) reach the encoder unchanged.
    enc->time_base = in->time_base;
    enc->framerate = in->avg_frame_rate;
    // Muxers such as mp4 and mov want the codec headers in extradata rather than repeated in the
    // stream.
    if (globalHeader)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // These are libx264 options; their results are not checked, so a fallback encoder without them
    // starts with its own defaults.
    av_opt_set(enc->priv_data, "crf", "18", 0);
    av_opt_set(enc->priv_data, "preset", "fast", 0);
    const int status = avcodec_open2(enc, codec, nullptr);
    if (status < 0)
        return fail(error, QStringLiteral("The H.264 encoder could not start: %1").arg(avError(status)));
    return true;
}

} // namespace

std::optional<double> duration(const QString &path, QString *error)
{
    Input input = openInput(path, error);
    if (!input)
        return std::nullopt;
    if (input->duration == AV_NOPTS_VALUE || input->duration < 0)
        return std::numeric_limits<double>::quiet_NaN();
    return double(input->duration) / AV_TIME_BASE;
}

// Uses the container's overall duration with the best audio stream's rate and channels. Unlike
// duration, a zero or missing value is an error here.
std::optional<SoundExtent> soundExtent(const QString &path, QString *error)
{
    Input input = openInput(path, error);
    if (!input)
        return std::nullopt;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        fail(error, QStringLiteral("The file holds no audio."));
        return std::nullopt;
    }
    const AVCodecParameters *sound = input->streams[index]->codecpar;
    if (input->duration == AV_NOPTS_VALUE || input->duration <= 0 || sound->sample_rate <= 0
        || sound->ch_layout.nb_channels <= 0) {
        fail(error, QStringLiteral("The file does not declare the length of its sound."));
        return std::nullopt;
    }
    return SoundExtent{double(input->duration) / AV_TIME_BASE, sound->sample_rate, sound->ch_layout.nb_channels};
}


bool transcodeAudio(const QString &inputPath, const QString &outputPath, const AudioEncoding &encoding,
                    QString *error)
{
    Input input = openInput(inputPath, error);
    if (!input)
        return false;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return fail(error, QStringLiteral("The file holds no audio."));
    AVStream *inStream = input->streams[index];
    Codec decoder = openDecoder(inStream, error);
    if (!decoder)
        return false;

    // All writing goes to the temporary path; outputPath only receives the result through commit
    // at the end.
    TemporaryOutput temporary(outputPath);
    Output output = openOutput(encoding.container.toLatin1().constData(), temporary.path(), error);
    if (!output)
        return false;
    AudioPipeline pipeline;
    QString message;
    // Rate and channels of 0 keep the source's. The muxer's global-header flag tells the encoder
    // where to put its headers.
    if (!pipeline.open(decoder.get(), encoding.codec.toLatin1().constData(), encoding.bitRate,
                       output->oformat->flags & AVFMT_GLOBALHEADER, &message, encoding.sampleRate, encoding.channels))
        return fail(error, message);
    // Filled from the opened encoder, so its extradata and parameters reach the muxer before the
    // header is written.
    AVStream *outStream = avformat_new_stream(output.get(), nullptr);
    avcodec_parameters_from_context(outStream->codecpar, pipeline.encoder());
    outStream->time_base = pipeline.encoder()->time_base;
    if (!startWriting(output.get(), temporary.path(), error))
        return false;

    // Writing the header may change outStream->time_base, so the sink rescales from the encoder's
    // base to whatever base the stream has at write time.
    const AVRational encoderBase = pipeline.encoder()->time_base;
    const AudioPipeline::PacketSink sink = [&](AVPacket *packet) {
        av_packet_rescale_ts(packet, encoderBase, outStream->time_base);
        packet->stream_index = outStream->index;
        return av_interleaved_write_frame(output.get(), packet) >= 0;
    };
    Packet packet(av_packet_alloc());
    Frame frame(av_frame_alloc());
    // Pulls every frame the decoder can give. EAGAIN means it wants more input and EOF that it is
    // fully flushed; both count as success, and any other error fails. The frame is unreferenced
    // after each push because it is reused.
    auto drainDecoder = [&]() {
        int status;
        while ((status = avcodec_receive_frame(decoder.get(), frame.get())) >= 0) {
            const bool ok = pipeline.push(frame.get(), sink, &message);
            av_frame_unref(frame.get());
            if (!ok)
                return false;
        }
        return status == AVERROR(EAGAIN) || status == AVERROR_EOF;
    };
    int status;
    // Packets of every other stream are read and dropped.
    while ((status = av_read_frame(input.get(), packet.get())) >= 0) {
        if (packet->stream_index == index) {
            // A damaged packet is skipped, as players do; a damaged file
            // with no decodable audio still fails below.
            avcodec_send_packet(decoder.get(), packet.get());
            if (!drainDecoder()) {
                av_packet_unref(packet.get());
                return fail(error, message.isEmpty() ? QStringLiteral("The audio could not be decoded.") : message);
            }
        }
        av_packet_unref(packet.get());
    }
    // Leaving the read loop with anything but EOF is a read error, not the end of the file.
    if (status != AVERROR_EOF)
        return fail(error, QStringLiteral("The input could not be read to its end: %1").arg(avError(status)));
    // A null packet puts the decoder into flush mode; draining then yields its held-back frames
    // and ends with EOF. Then pipeline.finish pushes out the encoder's buffered samples.
    avcodec_send_packet(decoder.get(), nullptr);
    if (!drainDecoder() || !pipeline.finish(sink, &message))
        return fail(error, message.isEmpty() ? QStringLiteral("The audio could not be decoded.") : message);
    status = av_write_trailer(output.get());
    if (status < 0)
        return fail(error, QStringLiteral("The output could not be finished: %1").arg(avError(status)));
    // The file is closed, which flushes it, before commit so all written bytes are in it first.
    avio_closep(&output->pb);
    return temporary.commit(error);
}

// The output muxer name comes straight from `container`; streams are routed one by one, with
// subtitles, data and cover pictures left out.
bool transcodeMovie(const QString &inputPath, const QString &outputPath, const QString &container, QString *error)
{
    Input input = openInput(inputPath, error);
    if (!input)
        return false;
    TemporaryOutput temporary(outputPath);
    Output output = openOutput(container.toLatin1().constData(), temporary.path(), error);
    if (!output)
        return false;
    // Read once and passed to every encoder opened below.
    const bool globalHeader = output->oformat->flags & AVFMT_GLOBALHEADER;

    // One per input stream, indexed by stream index. A null `out` drops the stream; `video` means
    // re-encode to H.264; `audio` means the AAC pipeline; `out` alone means packets are copied
    // unchanged.
    struct Route {
        AVStream *out = nullptr;
        std::unique_ptr<VideoTranscode> video;
        Codec audioDecoder;
        std::unique_ptr<AudioPipeline> audio;
    };
    std::vector<Route> routes(input->nb_streams);
    QString message;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream *in = input->streams[i];
        const AVMediaType type = in->codecpar->codec_type;
        // An attached picture (cover art) is a video stream of one image and is left out along
        // with non-audio, non-video streams.
        if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) || (in->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        Route &route = routes[i];
        route.out = avformat_new_stream(output.get(), nullptr);
        // A result of 1 means the muxer can store this codec, so packets are copied. The codec tag
        // is cleared so the muxer picks its own tag rather than the input container's.
        if (avformat_query_codec(output->oformat, in->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 1) {
            avcodec_parameters_copy(route.out->codecpar, in->codecpar);
            route.out->codecpar->codec_tag = 0;
            route.out->time_base = in->time_base;
        } else if (type == AVMEDIA_TYPE_VIDEO) {
            route.video = std::make_unique<VideoTranscode>();
            route.video->decoder = openDecoder(in, error);
            if (!route.video->decoder || !openVideoEncoder(*route.video, in, globalHeader, error))
                return false;
            avcodec_parameters_from_context(route.out->codecpar, route.video->encoder.get());
            route.out->time_base = route.video->encoder->time_base;
        } else {
            route.audioDecoder = openDecoder(in, error);
            if (!route.audioDecoder)
                return false;
            route.audio = std::make_unique<AudioPipeline>();
            // Any audio codec the container cannot hold becomes AAC at 256,000 bits per second.
            if (!route.audio->open(route.audioDecoder.get(), "aac", 256000, globalHeader, &message))
                return fail(error, message);
            avcodec_parameters_from_context(route.out->codecpar, route.audio->encoder());
            route.out->time_base = route.audio->encoder()->time_base;
        }
        // Done for copied and re-encoded video alike.
        if (type == AVMEDIA_TYPE_VIDEO && !copySideData(in, route.out))
            return fail(error, QStringLiteral("Not enough memory."));
    }
    if (output->nb_streams == 0)
        return fail(error, QStringLiteral("The file holds no audio or video."));
    if (!startWriting(output.get(), temporary.path(), error))
        return false;

    // Timestamps go from the source base (input stream or encoder) to the output stream's base,
    // which is final once the header is written. The byte position is cleared because an input
    // offset means nothing in the output.
    auto write = [&](AVPacket *packet, AVRational from, AVStream *to) {
        av_packet_rescale_ts(packet, from, to->time_base);
        packet->stream_index = to->index;
        packet->pos = -1;
        return av_interleaved_write_frame(output.get(), packet) >= 0;
    };
    Frame frame(av_frame_alloc());
    Packet encoded(av_packet_alloc());

    // A null picture flushes the encoder, which then ends with EOF. Errors are stored in
    // `message`, which fail() at the caller copies to `error`.
    auto encodeVideo = [&](Route &route, AVFrame *picture) {
        VideoTranscode &video = *route.video;
        int status = avcodec_send_frame(video.encoder.get(), picture);
        if (status < 0)
            return fail(&message, QStringLiteral("The video could not be encoded: %1").arg(avError(status)));
        while ((status = avcodec_receive_packet(video.encoder.get(), encoded.get())) >= 0)
            if (!write(encoded.get(), video.encoder->time_base, route.out))
                return fail(&message, QStringLiteral("The video could not be written."));
        return status == AVERROR(EAGAIN) || status == AVERROR_EOF;
    };
    auto drainVideo = [&](Route &route) {
        VideoTranscode &video = *route.video;
        int status;
        while ((status = avcodec_receive_frame(video.decoder.get(), frame.get())) >= 0) {
            // Both allocations happen at most once: the converted frame on the first pass, the
            // scaler on the first frame that is not YUV 4:2:0.
            if (frame->format != AV_PIX_FMT_YUV420P || !video.scaler) {
                if (!video.converted) {
                    video.converted.reset(av_frame_alloc());
                    video.converted->format = AV_PIX_FMT_YUV420P;
                    video.converted->width = video.encoder->width;
                    video.converted->height = video.encoder->height;
                    av_frame_get_buffer(video.converted.get(), 0);
                }
                if (!video.scaler && frame->format != AV_PIX_FMT_YUV420P)
                    video.scaler = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                                                  video.encoder->width, video.encoder->height, AV_PIX_FMT_YUV420P,
                                                  SWS_BICUBIC, nullptr, nullptr, nullptr);
            }
            AVFrame *picture = frame.get();
            // The converted frame is made writable first because the encoder may still hold a
            // reference to the buffer of the previous picture.
            if (frame->format != AV_PIX_FMT_YUV420P && video.scaler) {
                av_frame_make_writable(video.converted.get());
                sws_scale(video.scaler, frame->data, frame->linesize, 0, frame->height, video.converted->data,
                          video.converted->linesize);
                video.converted->pts = frame->best_effort_timestamp;
                picture = video.converted.get();
            } else {
                frame->pts = frame->best_effort_timestamp;
            }
            // Cleared so the encoder chooses frame types itself instead of copying the decoder's.
            picture->pict_type = AV_PICTURE_TYPE_NONE;
            const bool ok = encodeVideo(route, picture);
            av_frame_unref(frame.get());
            if (!ok)
                return false;
        }
        return status == AVERROR(EAGAIN) || status == AVERROR_EOF;
    };
    // Same contract as drainVideo: the decoder is drained until EAGAIN or EOF, and each frame goes
    // into the AAC pipeline, whose packets are written in the encoder's time base.
    auto drainAudio = [&](Route &route) {
        const AudioPipeline::PacketSink sink = [&](AVPacket *packet) {
            return write(packet, route.audio->encoder()->time_base, route.out);
        };
        int status;
        while ((status = avcodec_receive_frame(route.audioDecoder.get(), frame.get())) >= 0) {
            const bool ok = route.audio->push(frame.get(), sink, &message);
            av_frame_unref(frame.get());
            if (!ok)
                return false;
        }
        return status == AVERROR(EAGAIN) || status == AVERROR_EOF;
    };

    Packet packet(av_packet_alloc());
    int status;
    while ((status = av_read_frame(input.get(), packet.get())) >= 0) {
        const unsigned index = unsigned(packet->stream_index);
        bool ok = true;
        // A packet from a stream that is not in `routes` (beyond the probed count) or that has no
        // route is skipped.
        if (index < routes.size() && routes[index].out) {
            Route &route = routes[index];
            AVStream *in = input->streams[index];
            if (route.video) {
                avcodec_send_packet(route.video->decoder.get(), packet.get());
                ok = drainVideo(route);
            } else if (route.audio) {
                avcodec_send_packet(route.audioDecoder.get(), packet.get());
                ok = drainAudio(route);
            } else {
                ok = write(packet.get(), in->time_base, route.out);
                if (!ok)
                    message = QStringLiteral("The output could not be written.");
            }
        }
        av_packet_unref(packet.get());
        if (!ok)
            return fail(error, message);
    }
    if (status != AVERROR_EOF)
        return fail(error, QStringLiteral("The input could not be read to its end: %1").arg(avError(status)));
    // Copied streams need no flush. Video flushes the decoder, then the encoder with a null
    // picture; audio flushes the decoder, then the pipeline.
    for (Route &route : routes) {
        bool ok = true;
        if (route.video) {
            avcodec_send_packet(route.video->decoder.get(), nullptr);
            ok = drainVideo(route) && encodeVideo(route, nullptr);
        } else if (route.audio) {
            avcodec_send_packet(route.audioDecoder.get(), nullptr);
            const AudioPipeline::PacketSink sink = [&](AVPacket *p) {
                return write(p, route.audio->encoder()->time_base, route.out);
            };
            ok = drainAudio(route) && route.audio->finish(sink, &message);
        }
        if (!ok)
            return fail(error, message);
    }
    status = av_write_trailer(output.get());
    if (status < 0)
        return fail(error, QStringLiteral("The output could not be finished: %1").arg(avError(status)));
    // Closed before commit, as in transcodeAudio.
    avio_closep(&output->pb);
    return temporary.commit(error);
}

} // namespace MediaAccess
