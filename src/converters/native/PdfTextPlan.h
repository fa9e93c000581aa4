#pragma once

#include <QList>

// How the text layer of a PDF's pages is shared between this process and
// helper processes: this process reads the first run itself while each helper
// reads one of the others. A helper is started only where it pays: its start
// and its own opening of the document cost time that the pages it takes over
// must win back.
class PdfTextPlan {
public:
    struct Run {
        int first = 0;
        int end = 0;
        bool operator==(const Run &) const = default;
    };

    // Pages [first, end) still to be read, each costing `pageSeconds` here;
    // a helper costs `helperStartSeconds` before its first page; at most
    // `cores` readers work at once. The first run is this process's own (it
    // may be empty only when nothing is left); the rest go to one helper each.
    static QList<Run> split(int first, int end, double pageSeconds, double helperStartSeconds, int cores);

    // What one helper costs before it reads a page: a process start plus
    // opening a document that took `openSeconds` here, where a page takes
    // `pageSeconds`.
    static double helperStartSeconds(double openSeconds, double pageSeconds);

    // A document this long gets its helpers before its first page is read:
    // waiting to learn what a page costs would only delay them.
    static bool planAhead(int pageCount);
    // The plan for all `pageCount` pages, made before any was read: a page
    // counts as an ordinary one, a helper's start as that of `split`.
    static QList<Run> splitAhead(int pageCount, int cores);

    // The cores of this machine. Helpers are planned for the document and the
    // cores, not for the load of the moment: with the scheduler's autogroups
    // a desktop shares busy cores by session, so the readers of one
    // conversion still win where the machine is busy with other work.
    static int cores();
};
