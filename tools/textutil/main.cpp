// textutil: converts a document between text formats.
//   textutil [-inputencoding ENC] -convert FORMAT -output OUTPUT INPUT
// FORMAT is one of doc docx html odt rtf txt. On failure one line goes to
// standard error, the exit status is non-zero and no output is left behind.

#include "platform/documents/DocumentReaders.h"
#include "platform/documents/DocumentWriters.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "textutil: %s\n", qPrintable(message));
    return 1;
}

// Library chatter (platform notes, font fallbacks) must not add lines to the
// one-line error contract of this tool.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "textutil: %s\n", qPrintable(message));
}

QString inputFormat(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

} // namespace

int main(int argc, char **argv)
{
    // Text layout needs a GUI platform; none is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    // Left for the process's end to reclaim: tearing the application down
    // would first load the font configuration that a plain conversion never
    // needed, which costs more than the conversion.
    const auto *app = new QGuiApplication(argc, argv);
    const QStringList args = app->arguments().mid(1);

    QString encoding, format, output, input;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("-inputencoding") && hasValue) {
            encoding = args.at(++i);
        } else if (a == QLatin1String("-convert") && hasValue) {
            format = args.at(++i);
        } else if (a == QLatin1String("-output") && hasValue) {
            output = args.at(++i);
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return fail(QStringLiteral("unknown option %1").arg(a));
        } else if (input.isEmpty()) {
            input = a;
        } else {
            return fail(QStringLiteral("only one input file is accepted"));
        }
    }
    if (format.isEmpty() || output.isEmpty() || input.isEmpty())
        return fail(QStringLiteral("usage: textutil [-inputencoding ENC] -convert FORMAT -output OUTPUT INPUT"));
    static const QStringList writable = {"doc", "docx", "html", "odt", "rtf", "txt"};
    if (!writable.contains(format))
        return fail(QStringLiteral("unsupported output format %1").arg(format));

    QString source = input;
    while (source.size() > 1 && source.endsWith(QLatin1Char('/')))
        source.chop(1);
    const QString from = inputFormat(source);
    if (!DocumentReaders::canRead(from))
        return fail(QStringLiteral("%1: unsupported input format").arg(QFileInfo(source).fileName()));
    if (QFileInfo(output).absoluteFilePath() == QFileInfo(source).absoluteFilePath())
        return fail(QStringLiteral("the output must not replace the input"));

    QString error;
    const auto doc = DocumentReaders::read(source, from, &error, encoding);
    if (!doc)
        return fail(QStringLiteral("%1: %2").arg(QFileInfo(source).fileName(), error));
    if (!DocumentWriters::write(*doc, output, format, &error))
        return fail(error);
    return 0;
}
