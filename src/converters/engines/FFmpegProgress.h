#pragma once

#include <QString>
#include <functional>
#include <mutex>

// Turns ffmpeg's output into a fraction of the run: the input's duration from
// the "Duration: " line of standard error, the position from the
// "out_time_us=" lines that "-progress pipe:1" writes to standard output.
// The two line handlers run on different reader threads.
class FFmpegProgress {
public:
    // `report` is called from the reader thread and must not wait for the main thread.
    explicit FFmpegProgress(std::function<void(double)> report) : m_report(std::move(report)) {}

    FFmpegProgress(const FFmpegProgress &) = delete;
    FFmpegProgress &operator=(const FFmpegProgress &) = delete;

    // One line of standard error; may set the duration (once, when non-zero).
    void infoLine(const QString &line);
    // One line of standard output; may report a fraction in 0...1.
    void progressLine(const QString &line);

    double duration() const;

private:
    mutable std::mutex m_lock;
    double m_duration = 0;
    std::function<void(double)> m_report;
};
