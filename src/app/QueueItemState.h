#pragma once

#include <QString>
#include <QUrl>

// Where one queued file stands in the current or last run.
class QueueItemState {
public:
    enum class Kind { waiting, converting, done, failed, skipped, cancelled };

    QueueItemState() = default;
    static QueueItemState waiting() { return QueueItemState(Kind::waiting); }
    static QueueItemState converting() { return QueueItemState(Kind::converting); }
    // Converted; `output` is the file written, `warning` what the row says
    // of it below its name when it may not be what the user expects (made
    // from a damaged source, or from the first of several pages), one
    // warning a line.
    static QueueItemState done(const QUrl &output, const QString &warning = {})
    {
        return QueueItemState(Kind::done, output, warning);
    }
    // Tried and failed; the message is what the row shows.
    static QueueItemState failed(const QString &message) { return QueueItemState(Kind::failed, {}, message); }
    // Not tried (no conversion for the file); the message says why.
    static QueueItemState skipped(const QString &reason) { return QueueItemState(Kind::skipped, {}, reason); }
    static QueueItemState cancelled() { return QueueItemState(Kind::cancelled); }

    Kind kind() const { return m_kind; }
    // The output file of a `done` state; empty otherwise.
    const QUrl &output() const { return m_output; }
    // The message of a `failed` or `skipped` state, the warning of a `done`
    // one; empty otherwise.
    const QString &message() const { return m_message; }

    bool operator==(const QueueItemState &) const = default;

private:
    explicit QueueItemState(Kind kind, QUrl output = {}, QString message = {})
        : m_kind(kind), m_output(std::move(output)), m_message(std::move(message)) {}

    Kind m_kind = Kind::waiting;
    QUrl m_output;
    QString m_message;
};

size_t qHash(const QueueItemState &state, size_t seed = 0);
