// Still frames of a video: kept apart from the audio and movie transcoding,
// which the command-line tools use without linking Qt's GUI library.
#include "platform/media/MediaAccess.h"

#include "platform/media/MediaStreams.h"

#include <QTransform>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cmath>

namespace MediaAccess {

using namespace MediaStreams;

namespace {

// Converts to packed RGB24 at the same size, written straight into the QImage, whose RGB888 byte
// order matches. QImage's own stride is passed because its rows are padded to four bytes. A null
// image means the image or the scaler could not be made.
QImage toImage(const AVFrame *frame)
{
    QImage image(frame->width, frame->height, QImage::Format_RGB888);
    if (image.isNull())
        return {};
    SwsContext *scaler = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                        frame->height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler)
        return {};
    uint8_t *planes[1] = {image.bits()};
    const int strides[1] = {int(image.bytesPerLine())};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(scaler);
    return image;
}

} // namespace

// The target is in the stream's time base, offset by its start time. Example: 2.5 s with a 1/90000
// base and start 0 gives 2,500,000 µs, then 225,000.
QImage stillFrame(const QString &path, double seconds, QString *error, std::stop_token stopToken)
{
    Input input = openInput(path, error);
    if (!input)
        return {};
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        fail(error, QStringLiteral("The file holds no video."));
        return {};
    }
    AVStream *stream = input->streams[index];
    Codec decoder = openDecoder(stream, error);
    if (!decoder)
        return {};
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    const int64_t target = av_rescale_q(int64_t(seconds * AV_TIME_BASE), AV_TIME_BASE_Q, stream->time_base)
                           + (stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0);
    // Seeks backward to the key frame at or before the target, so decoding reaches the target from
    // a decodable frame; at zero, reading simply starts from the beginning.
    if (seconds > 0)
        av_seek_frame(input.get(), index, target, AVSEEK_FLAG_BACKWARD);

    Packet packet(av_packet_alloc());
    Frame frame(av_frame_alloc());
    Frame chosen, last; // the frame shown at the target, the latest one before it
    bool draining = false;
    while (!chosen) {
        // A stream whose frames never reach the time (a picture at the
        // start of an hour of sound) is read to its end.
        if (stopToken.stop_requested())
            return {};
        if (!draining) {
            // The first failed read starts draining: the decoder gets a null packet once and the
            // loop then only collects its remaining frames.
            if (av_read_frame(input.get(), packet.get()) < 0) {
                draining = true;
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                if (packet->stream_index == index)
                    avcodec_send_packet(decoder.get(), packet.get());
                av_packet_unref(packet.get());
            }
        }
        int status;
        while ((status = avcodec_receive_frame(decoder.get(), frame.get())) >= 0) {
            const int64_t time = frame->best_effort_timestamp;
            Frame copy(av_frame_clone(frame.get()));
            av_frame_unref(frame.get());
            // The first frame at or past the target, or one with no timestamp, is chosen; earlier
            // ones replace `last`.
            if (time == AV_NOPTS_VALUE || time >= target) {
                chosen = std::move(copy);
                break;
            }
            last = std::move(copy);
        }
        // Stops at decoder EOF, or at any other error once draining, since no more input can come.
        if (status == AVERROR_EOF || (draining && status < 0 && status != AVERROR(EAGAIN)))
            break;
    }
    // When the stream ended before the target, the last frame decoded stands in for it.
    if (!chosen)
        chosen = std::move(last);
    if (!chosen) {
        fail(error, QStringLiteral("No picture could be taken at %1 seconds.").arg(seconds));
        return {};
    }
    QImage image = toImage(chosen.get());
    if (image.isNull()) {
        fail(error, QStringLiteral("The video frame could not be converted."));
        return {};
    }
    const double rotation = displayRotation(stream);
    // A rotation within half a degree of a multiple of 360 is skipped; for example, 359.8 is still
    // applied.
    if (std::fmod(std::fabs(rotation), 360.0) > 0.5)
        image = image.transformed(QTransform().rotate(rotation), Qt::SmoothTransformation);
    return image;
}

} // namespace MediaAccess
