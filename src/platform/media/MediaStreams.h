#pragma once

#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>

// What the media functions share: the FFmpeg objects' owners, opening an
// input file and its decoders, and the error texts.
namespace MediaStreams {

struct InputDeleter {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
using Input = std::unique_ptr<AVFormatContext, InputDeleter>;

struct OutputDeleter {
    void operator()(AVFormatContext *c) const
    {
        if (c && c->pb && !(c->oformat->flags & AVFMT_NOFILE))
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputDeleter>;

struct CodecDeleter {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecDeleter>;

struct FrameDeleter {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

struct PacketDeleter {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

// Silences the libraries' own logging, once.
void quietLibraries();
QString avError(int code);
// Sets `error` (when given) and returns false.
bool fail(QString *error, const QString &message);
// The file opened as media (playlists and other files it names refused),
// its streams probed; null and `error` on failure.
Input openInput(const QString &path, QString *error);
Codec openDecoder(const AVStream *stream, QString *error);
// Clockwise rotation in degrees that turns stored frames upright.
double displayRotation(const AVStream *stream);

} // namespace MediaStreams
