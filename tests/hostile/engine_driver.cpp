// A stand-in for Velmora driving one long engine run from a worker thread, so
// that a test can kill it with SIGKILL in the middle:
//   engine_driver ffmpeg <output.wav>   ten minutes of audio at real speed
//   engine_driver office <input> <output.pdf>   a LibreOffice conversion
//   engine_driver linger <argument...>   waits to be killed, with the
//                                        arguments on its command line
//   engine_driver convert <input> <target> <folder> <tool id> <tool path>
//                                        a whole conversion, its one step by
//                                        the given tool
//   engine_driver folder <suffix>|-      makes a step's private temporary
//                                        folder (its name ending in the
//                                        suffix), prints its path and waits
#include "converters/engines/EngineRunners.h"
#include "core/ConversionEngine.h"
#include "core/TemporaryItems.h"
#include "core/catalog/Conversion.h"
#include "core/process/CommandRunner.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <unistd.h>

int main(int argc, char **argv)
{
    // A whole conversion may lay a document out in process, which takes
    // the fonts of a GUI application (offscreen in the tests).
    std::unique_ptr<QCoreApplication> application;
    if (argc > 1 && std::strcmp(argv[1], "convert") == 0)
        application = std::make_unique<QGuiApplication>(argc, argv);
    else
        application = std::make_unique<QCoreApplication>(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3)
        return 2;
    const QString mode = arguments[1];
    if (mode == QLatin1String("linger")) {
        while (true)
            ::pause();
    }
    if (mode == QLatin1String("folder")) {
        TemporaryItems temporaries;
        const QString suffix = arguments.value(2) == QLatin1String("-") ? QString() : arguments.value(2);
        std::printf("%s\n", QFile::encodeName(temporaries.newFolder(suffix)).constData());
        std::fflush(stdout);
        while (true)
            ::pause();
    }
    int status = 0;
    std::thread worker([&] {
        try {
            if (mode == QLatin1String("ffmpeg")) {
                CommandRunner::run(QStringLiteral("ffmpeg"),
                                   {"-nostdin", "-re", "-f", "lavfi", "-i", "sine=frequency=440:duration=600", "-y",
                                    arguments[2]});
            } else if (mode == QLatin1String("office") && arguments.size() >= 4) {
                ConversionEngine::runLibreOffice(QStringLiteral("txt"), QStringLiteral("pdf"), arguments[2],
                                                 arguments[3], StepContext{});
            } else if (mode == QLatin1String("convert") && arguments.size() >= 7) {
                Conversion conversion;
                conversion.source = QFileInfo(arguments[2]).suffix().toLower();
                conversion.target = arguments[3];
                conversion.route = {conversion.source, conversion.target};
                ConversionEngine::convert(arguments[2], conversion, arguments[4], QSet<QString>{arguments[5]},
                                          {{arguments[5], arguments[6]}}, {}, {});
            } else {
                status = 2;
            }
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s\n", error.what());
            status = 1;
        }
    });
    worker.join();
    return status;
}
