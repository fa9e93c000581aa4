#include "platform/media/DemuxerPolicy.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <initializer_list>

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

// Demuxers that make media out of a few lines of text (binaural-beat
// scripts, text art, filter graphs, chiptune and tracker players): a tiny
// file becomes hours of sound or pictures.
const QSet<QByteArray> &synthesisingDemuxers()
{
    static const QSet<QByteArray> names = {
        "sbg", "lavfi", "tty", "bintext", "xbin", "adf", "idf", "libgme", "libopenmpt", "libmodplug",
    };
    return names;
}

// The demuxers a file may be read as, by the family its extension names: a
// misnamed file of the same family (an MP4 named .mov, a program stream
// named .ts) still opens, anything else is refused.
const QHash<QString, QByteArray> &familyByExtension()
{
    static const QHash<QString, QByteArray> families = [] {
        const QByteArray isoMedia = "mov";  // "mov,mp4,m4a,3gp,3g2,mj2"
        const QByteArray mpeg = "mpeg,mpegvideo,mpegts,mpegtsraw";
        QHash<QString, QByteArray> table;
        const auto add = [&table](std::initializer_list<const char *> extensions, const QByteArray &demuxers) {
            for (const char *extension : extensions)
                table.insert(QString::fromLatin1(extension), demuxers);
        };
        add({"mp3", "mp2", "mpga"}, "mp3");
        add({"aac"}, "aac," + isoMedia);
        add({"m4a", "m4b", "m4v", "mp4", "mov", "qt", "3gp", "3g2", "heic", "avif"}, isoMedia);
        add({"f4v"}, isoMedia + ",flv");
        add({"aif", "aiff", "aifc"}, "aiff");
        add({"au", "snd"}, "au");
        add({"caf"}, "caf");
        add({"flac"}, "flac");
        add({"mka", "mkv", "webm"}, "matroska");
        add({"ogg", "oga", "ogv", "opus", "spx"}, "ogg");
        add({"paf"}, "epaf");
        add({"ra", "rm", "rmvb"}, "rm");
        add({"sd2"}, "s16be");
        add({"tta"}, "tta");
        add({"wav"}, "wav");
        add({"wma", "wmv", "asf"}, "asf,asf_o");
        add({"wv"}, "wv");
        add({"ac3"}, "ac3,eac3");
        add({"avi"}, "avi");
        add({"flv"}, "flv,live_flv");
        add({"dv"}, "dv");
        add({"mpeg", "mpg", "vob", "m2v"}, mpeg);
        add({"ts", "mts", "m2ts"}, mpeg);
        add({"gif"}, "gif,gif_pipe");
        add({"png"}, "png_pipe,apng");
        add({"jpg", "jpeg"}, "jpeg_pipe,mjpeg");
        add({"bmp"}, "bmp_pipe");
        add({"tif", "tiff"}, "tiff_pipe");
        add({"webp"}, "webp_pipe");
        add({"psd"}, "psd_pipe");
        add({"pcx"}, "pcx_pipe");
        add({"ico"}, "ico");
        return table;
    }();
    return families;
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
                refused = refused || followingDemuxers().contains(name) || synthesisingDemuxers().contains(name);
            if (!refused)
                allowed += names;
        }
        return allowed.join(',');
    }();
    return list;
}

QByteArray formatWhitelistFor(const QString &extension)
{
    const auto family = familyByExtension().constFind(extension.toLower());
    return family == familyByExtension().cend() ? formatWhitelist() : *family;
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
