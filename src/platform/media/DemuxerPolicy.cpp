#include "platform/media/DemuxerPolicy.h"

#include <QSet>
#include <QString>

extern "C" {
#include <libavformat/avformat.h>
}

namespace DemuxerPolicy {

namespace {

// Demuxers that open further files or connections named inside the file.
const QSet<QByteArray> &followingDemuxers()
{
    static const QSet<QByteArray> names = {
        "hls", "applehttp", "concat", "dash", "imf", "image2", "vobsub", "sdp", "rtsp", "rtp", "sap",
        "avisynth", "vapoursynth", "webm_dash_manifest",
    };
    return names;
}

} // namespace

const QByteArray &formatWhitelist()
{
    static const QByteArray list = [] {
        QByteArrayList allowed;
        void *state = nullptr;
        while (const AVInputFormat *format = av_demuxer_iterate(&state)) {
            // A demuxer may carry several names ("mov,mp4,m4a,..."); the list
            // matches any of them, so a refused one leaves the whole demuxer out.
            const QByteArrayList names = QByteArray(format->name).split(',');
            bool refused = false;
            for (const QByteArray &name : names)
                refused = refused || followingDemuxers().contains(name);
            if (!refused)
                allowed += names;
        }
        return allowed.join(',');
    }();
    return list;
}

const QByteArray &protocolWhitelist()
{
    static const QByteArray list = "file";
    return list;
}

bool refusedFormat(const QString &complaint)
{
    return complaint.contains(QLatin1String("Format not on whitelist"));
}

} // namespace DemuxerPolicy
