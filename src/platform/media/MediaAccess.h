#pragma once

#include <QImage>
#include <QString>
#include <optional>
#include <stop_token>

// Audio and video through the FFmpeg libraries: duration, still frames and
// the transcoding behind the afconvert and avconvert tools.
namespace MediaAccess {

// The duration in seconds; NaN when the file declares none; nothing (and
// `error` set) when the file cannot be opened as media.
std::optional<double> duration(const QString &path, QString *error = nullptr);

// The length and shape of a file's best audio stream, as its container
// declares them: what its sound decodes to.
struct SoundExtent {
    double seconds = 0;
    int sampleRate = 0;
    int channels = 0;
};

// The sound of `path`; nothing (and `error` set) when the file cannot be
// opened as media, holds no audio or declares no duration, rate or channels.
std::optional<SoundExtent> soundExtent(const QString &path, QString *error = nullptr);

// The video frame shown at `seconds`, turned to its display orientation
// (rotation metadata applied). A null image and `error` on failure; a null
// image alone once `stopToken` fires (it is asked before each packet read).
QImage stillFrame(const QString &path, double seconds, QString *error = nullptr, std::stop_token stopToken = {});

// The encoding of an audio output file.
struct AudioEncoding {
    QString container; // FFmpeg muxer name: "adts", "aiff", "au", "caf", "flac", "ipod", "s16be", "wav"
    QString codec;     // FFmpeg encoder name: "aac", "flac", "pcm_s16be", "pcm_s16le"
    int bitRate = 0;   // bits per second for lossy codecs; 0 for the encoder's default
    int sampleRate = 0; // samples per second of the output; 0 keeps the source's
    int channels = 0;   // channels of the output; 0 keeps the source's
};

// A Sound Designer II file here is its data fork alone: headerless
// big-endian 16-bit samples, always 44.1 kHz stereo so that it reads back.
inline constexpr int soundDesignerSampleRate = 44100;
inline constexpr int soundDesignerChannels = 2;

// Decodes the best audio stream of `input` (also the soundtrack of a movie)
// and writes it to `output` with `encoding`.
bool transcodeAudio(const QString &input, const QString &output, const AudioEncoding &encoding,
                    QString *error = nullptr);

// Rewrites a movie into `container` ("mov" or "mp4"): streams the container
// can hold are copied unchanged; any other video stream becomes H.264 and any
// other audio stream AAC.
bool transcodeMovie(const QString &input, const QString &output, const QString &container,
                    QString *error = nullptr);

} // namespace MediaAccess
