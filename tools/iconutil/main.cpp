// iconutil: packs an iconset folder into an ICNS file.
//   iconutil -c icns INPUT.iconset [-o OUTPUT.icns]
// The folder holds PNG files named icon_<S>x<S>.png and icon_<S>x<S>@2x.png
// for S in 16, 32, 128, 256, 512; each must be S (or 2S) pixels square.
// On failure one line goes to standard error, the exit status is 1 and no
// output file is left behind.
#include "platform/images/IcnsWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QSaveFile>
#include <QStringList>

#include <QtGlobal>

#include <cstdio>

namespace {

int failWith(const QString &message)
{
    // The message is converted with toLocal8Bit so that paths print in the local encoding.
    std::fprintf(stderr, "iconutil: %s\n", message.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Decoder warnings would add lines to the one-line error report.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const QString usage = QStringLiteral("usage: iconutil -c icns INPUT.iconset [-o OUTPUT.icns]");
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    QString type, input, output;
    // Options may appear in any order around the single positional input. A second positional
    // argument, an option missing its value, or an unknown dash option ends with the usage line. A
    // lone "-" is taken as the input.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == "-c" || arg == "--convert") {
            if (i + 1 >= args.size())
                return failWith(usage);
            type = args[++i];
        } else if (arg == "-o" || arg == "--output") {
            if (i + 1 >= args.size())
                return failWith(usage);
            output = args[++i];
        } else if (arg.startsWith('-') && arg.size() > 1) {
            return failWith(QStringLiteral("unknown option \"%1\"").arg(arg));
        } else if (input.isEmpty()) {
            input = arg;
        } else {
            return failWith(usage);
        }
    }
    if (type.isEmpty() || input.isEmpty())
        return failWith(usage);
    if (type != "icns")
        return failWith(QStringLiteral("unsupported output type \"%1\"").arg(type));
    const QFileInfo folder(input);
    if (!folder.isDir())
        return failWith(QStringLiteral("%1: not an iconset folder").arg(input));
    // The default output sits beside the folder with its suffix replaced, so App.iconset gives
    // App.icns in the same parent directory.
    if (output.isEmpty())
        output = folder.absoluteDir().filePath(folder.completeBaseName() + ".icns");

    const QDir dir(input);
    QList<IcnsWriter::Element> elements;
    // Sizes are tried base first, then scale, so elements reach the writer in that fixed order.
    // Missing files are skipped, so any subset of the ten names is accepted.
    for (int base : {16, 32, 128, 256, 512}) {
        for (int scale : {1, 2}) {
            const QString name = QStringLiteral("icon_%1x%1%2.png").arg(base).arg(scale == 2 ? "@2x" : "");
            const QString path = dir.filePath(name);
            if (!QFileInfo(path).isFile())
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return failWith(QStringLiteral("%1: %2").arg(name, file.errorString()));
            const QByteArray data = file.readAll();
            // The size comes from the PNG header (IHDR), without decoding.
            const int side = base * scale;
            // 33 bytes covers the 8-byte signature, the IHDR length and type (8 bytes), its 13
            // data bytes and the 4-byte CRC. Width and height are read as big-endian values at
            // offsets 16 and 20.
            if (!data.startsWith("\x89PNG\r\n\x1a\n") || data.size() < 33 || data.mid(12, 4) != "IHDR")
                return failWith(QStringLiteral("%1: not a PNG picture").arg(name));
            const QSize size(int(qFromBigEndian<quint32>(data.constData() + 16)),
                             int(qFromBigEndian<quint32>(data.constData() + 20)));
            if (size != QSize(side, side))
                return failWith(QStringLiteral("%1: the picture is %2x%3 pixels, not %4x%4")
                                    .arg(name)
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(side));
            elements.append({IcnsWriter::elementType(base, scale), data});
        }
    }
    // An empty folder, or one holding only misnamed files, ends here.
    if (elements.isEmpty())
        return failWith(QStringLiteral("%1: the iconset holds no icon pictures").arg(input));

    QSaveFile file(output);
    QString error;
    if (!file.open(QIODevice::WriteOnly))
        return failWith(QStringLiteral("%1: %2").arg(output, file.errorString()));
    // cancelWriting discards the temporary file, so a failed write leaves no partial output
    // behind.
    if (!IcnsWriter::write(elements, &file, &error)) {
        file.cancelWriting();
        return failWith(QStringLiteral("%1: %2").arg(output, error));
    }
    // Commit failures, such as being unable to replace the target, are reported with their own
    // error text.
    if (!file.commit())
        return failWith(QStringLiteral("%1: %2").arg(output, file.errorString()));
    return 0;
}
