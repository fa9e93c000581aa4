#pragma once

#include <QByteArray>
#include <QString>

// What a media file the user chose may be read as: every container format
// (demuxer) of our libavformat except those that read other files or the
// network on the file's say-so (playlists, concat lists, image sequences,
// manifests, subtitle pairs, stream descriptions) or make media out of a
// script, and the file protocol only. A file whose extension names a known
// container is read only as that container's family (sound, movie, or both
// for a name used for either).
// The in-process readers and the ffmpeg command line use the same lists, so
// a playlist named like a video is refused instead of followed.
namespace DemuxerPolicy {

// Comma-separated demuxer names, for the "format_whitelist" option.
const QByteArray &formatWhitelist();
// The demuxers for a file with this extension (no dot): those of the kind of
// media it names, or the whole list above for an extension without one.
QByteArray formatWhitelistFor(const QString &extension);
// "file", for the "protocol_whitelist" option.
const QByteArray &protocolWhitelist();
// Whether libavformat named a refused format in its complaint.
bool refusedFormat(const QString &complaint);

} // namespace DemuxerPolicy
