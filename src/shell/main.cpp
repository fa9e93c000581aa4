// Velmora's entry: a launch while Velmora already runs hands its files to the
// running instance and ends; otherwise the application starts.
#include "shell/LaunchRequest.h"
#include "shell/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

namespace {

QStringList argumentList(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    const LaunchRequest request = LaunchRequest::parse(argumentList(argc, argv), QDir::currentPath());
    if (!request.screenshotFolder) {
        QCoreApplication probe(argc, argv);
        if (SingleInstance().handOver(request.files))
            return 0;
    }
    std::fputs("Velmora: the conversion core is built; the main window is not part of this build yet.\n", stdout);
    return 0;
}
