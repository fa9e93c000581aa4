#pragma once

#include <QString>
#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

// Decoded audio frames to encoded packets: resamples to the encoder's
// format, rate and channel layout and cuts the stream into the encoder's
// frame size. Packets come out through the callback, timed in samples.
class AudioPipeline {
public:
    using PacketSink = std::function<bool(AVPacket *)>;

    AudioPipeline() = default;
    ~AudioPipeline();
    AudioPipeline(const AudioPipeline &) = delete;
    AudioPipeline &operator=(const AudioPipeline &) = delete;

    // Opens the encoder `codecName` for audio decoded by `decoder`.
    // `globalHeader` when the container wants codec headers out of band.
    // `sampleRate` and `channels` fix the output's; 0 keeps the source's.
    bool open(const AVCodecContext *decoder, const char *codecName, int bitRate, bool globalHeader,
              QString *error, int sampleRate = 0, int channels = 0);
    AVCodecContext *encoder() const { return m_encoder; }

    bool push(const AVFrame *frame, const PacketSink &sink, QString *error);
    bool finish(const PacketSink &sink, QString *error);

private:
    bool encodeFromFifo(bool final, const PacketSink &sink, QString *error);
    bool send(AVFrame *frame, const PacketSink &sink, QString *error);

    AVCodecContext *m_encoder = nullptr;
    SwrContext *m_resampler = nullptr;
    AVAudioFifo *m_fifo = nullptr;
    int m_frameSize = 0;
    int64_t m_nextPts = 0;
    int m_inputRate = 0;
};
