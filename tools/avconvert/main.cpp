// avconvert: rewrites a QuickTime-family movie.
//   avconvert --source INPUT --output OUTPUT --preset PRESET [--replace]
// PresetHighestQuality keeps every stream the target container can hold and
// re-encodes the others (H.264 video, AAC audio); PresetAppleM4A writes the
// soundtrack as AAC in an M4A file. An existing output is only replaced with
// --replace. On failure one line goes to standard error, the exit status is
// 1 and no output is left.
#include "platform/media/MediaAccess.h"

#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

int failWith(const QString &message)
{
    std::fprintf(stderr, "avconvert: %s\n", message.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    const QString usage = QStringLiteral(
        "usage: avconvert --source INPUT --output OUTPUT --preset PresetHighestQuality|PresetAppleM4A [--replace]");
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    QString input, output, preset;
    bool replace = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == "--replace") {
            replace = true;
            continue;
        }
        if (arg != "--source" && arg != "-s" && arg != "--output" && arg != "-o" && arg != "--preset" && arg != "-p")
            return failWith(arg.startsWith('-') ? QStringLiteral("unknown option \"%1\"").arg(arg) : usage);
        if (i + 1 >= args.size())
            return failWith(usage);
        const QString value = args[++i];
        if (arg == "--source" || arg == "-s")
            input = value;
        else if (arg == "--output" || arg == "-o")
            output = value;
        else
            preset = value;
    }
    if (input.isEmpty() || output.isEmpty() || preset.isEmpty())
        return failWith(usage);
    if (preset != "PresetHighestQuality" && preset != "PresetAppleM4A")
        return failWith(QStringLiteral("unsupported preset \"%1\"").arg(preset));
    const QFileInfo target(output);
    if (target.isDir())
        return failWith(QStringLiteral("%1: the output is a folder").arg(output));
    if (target.exists() && !replace)
        return failWith(QStringLiteral("%1: the output file already exists (use --replace)").arg(output));

    const QString suffix = target.suffix().toLower();
    QString error;
    bool ok = false;
    if (preset == "PresetAppleM4A" || suffix == "m4a") {
        ok = MediaAccess::transcodeAudio(input, output, {"ipod", "aac", 256000}, &error);
    } else if (suffix == "mov" || suffix == "mp4" || suffix == "m4v") {
        ok = MediaAccess::transcodeMovie(input, output, suffix == "mov" ? "mov" : "mp4", &error);
    } else {
        return failWith(QStringLiteral("%1: unsupported output type \"%2\"").arg(output, suffix));
    }
    if (!ok)
        return failWith(QStringLiteral("%1: %2").arg(input, error));
    return 0;
}
