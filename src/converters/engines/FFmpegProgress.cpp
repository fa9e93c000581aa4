/*
 * Parses ffmpeg's two text streams into a progress fraction. infoLine keeps the input's duration
 * under the mutex. progressLine divides each reported output time by that duration and reports
 * nothing until a duration is known. The callback runs outside the lock.
 */
#include "converters/engines/FFmpegProgress.h"

#include <QStringList>

void FFmpegProgress::infoLine(const QString &line)
{
    static const QString marker = QStringLiteral("Duration: ");
    const qsizetype at = line.indexOf(marker);
    if (at < 0)
        return;
    // Eleven characters cover "HH:MM:SS.ss": "00:01:30.50" gives 0*3600 + 1*60 + 30.5 = 90.5
    // seconds.
    const QString field = line.mid(at + marker.size(), 11);
    const QStringList pieces = field.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.size() != 3)
        return;
    bool okHours = false, okMinutes = false, okSeconds = false;
    const double hours = pieces[0].toDouble(&okHours);
    const double minutes = pieces[1].toDouble(&okMinutes);
    const double seconds = pieces[2].toDouble(&okSeconds);
    if (!okHours || !okMinutes || !okSeconds)
        return;
    const std::lock_guard<std::mutex> guard(m_lock);
    // Only the first non-zero duration is kept; a line that parses to zero leaves room for a later
    // one.
    if (m_duration == 0)
        m_duration = hours * 3600 + minutes * 60 + seconds;
}

void FFmpegProgress::progressLine(const QString &line)
{
    static const QString key = QStringLiteral("out_time_us=");
    if (!line.startsWith(key))
        return;
    bool ok = false;
    const double microseconds = QStringView(line).mid(key.size()).toDouble(&ok);
    if (!ok)
        return;
    const double total = duration();
    if (!(total > 0))
        return;
    // For example, out_time_us=45250000 against 90.5 seconds gives 0.5; non-positive or NaN values
    // become 0 and overruns become 1.
    double fraction = microseconds / 1'000'000.0 / total;
    if (!(fraction > 0))
        fraction = 0;
    if (fraction > 1)
        fraction = 1;
    if (m_report)
        m_report(fraction);
}

double FFmpegProgress::duration() const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_duration;
}
