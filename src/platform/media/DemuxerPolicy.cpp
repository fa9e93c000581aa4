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

// The demuxers a file may be read as, by the kind of media its extension
// names: a sound may be stored in any of the sound containers and a movie in
// any of the movie containers, so that a misnamed file (a WAV named .mp3, an
// MP4 named .mkv) still opens, while text, pictures and raw samples are read
// only under their own names. An extension the catalog lists as both sound
// and movie (an .mp4 may hold a song alone) is read as either, and so is
// .ogg, listed as sound but just as often a movie. Nothing else is tried.
const QHash<QString, QByteArray> &familyByExtension()
{
    static const QHash<QString, QByteArray> families = [] {
        const QByteArray isoMedia = "mov";  // "mov,mp4,m4a,3gp,3g2,mj2"
        const QByteArray sound = "mp3,aac,mov,aiff,au,caf,flac,matroska,ogg,epaf,rm,tta,wav,w64,asf,asf_o,wv,ac3,eac3";
        const QByteArray movie = "mov,matroska,ogg,rm,asf,asf_o,avi,flv,live_flv,dv,mpeg,mpegvideo,mpegts,mpegtsraw";
        const QByteArray either = [&] {
            QByteArrayList names = sound.split(',');
            for (const QByteArray &name : movie.split(','))
                if (!names.contains(name))
                    names += name;
            return names.join(',');
        }();
        QHash<QString, QByteArray> table;
        const auto add = [&table](std::initializer_list<const char *> extensions, const QByteArray &demuxers) {
            for (const char *extension : extensions)
                table.insert(QString::fromLatin1(extension), demuxers);
        };
        add({"mp3", "mp2", "mpga", "aac", "m4a", "m4b", "aif", "aiff", "aifc", "au", "snd", "caf", "flac", "mka",
             "oga", "opus", "spx", "paf", "ra", "tta", "wav", "wma", "wv", "ac3"},
            sound);
        add({"qt", "3gp", "3g2", "f4v", "mkv", "webm", "ogv", "rmvb", "wmv", "asf", "avi", "flv", "dv", "mpeg", "mpg",
             "vob", "m2v", "ts", "mts", "m2ts"},
            movie);
        add({"m4v", "mp4", "mov", "rm", "ogg"}, either);
        // Still pictures and raw samples: any bytes would pass for them.
        add({"heic", "avif"}, isoMedia);
        add({"sd2"}, "s16be");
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
