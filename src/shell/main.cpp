#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::fputs("Velmora: the conversion core is built; the main window is not part of this build yet.\n", stdout);
    return 0;
}
