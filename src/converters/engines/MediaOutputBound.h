#pragma once

#include "platform/media/MediaAccess.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// The most one ffmpeg run may write, and the words for a run stopped there.
// A file that makes media out of next to nothing stops at a ratio of its own
// size; a recording that declares its length gets room for all its sound
// decodes to, yet never past a far wider ratio of its size (the length is
// the file's own word) nor past the free space where the result is written.
class MediaOutputBound {
public:
    // What ffmpeg may write from `inputBytes` whose sound is `sound` (when the
    // file declares it) into a file system with `available` bytes free.
    MediaOutputBound(qint64 inputBytes, const std::optional<MediaAccess::SoundExtent> &sound,
                     std::optional<quint64> available);
    // The bound for converting `input` into `output`: the input probed in
    // process, the free space of the output's folder asked.
    static MediaOutputBound of(const QString &input, const QString &output);

    // The byte count for ffmpeg's "-fs".
    qint64 bytes() const { return m_bytes; }
    // Why a result that reached bytes() was stopped, naming the limit.
    QString stoppedText() const;

private:
    enum class Limit { inputSize, soundLength, freeSpace };
    qint64 m_bytes = 0;
    qint64 m_inputBytes = 0;
    double m_seconds = 0;
    Limit m_limit = Limit::inputSize;
};
