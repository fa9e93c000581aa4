// How a failed tool run becomes the user's one-line message.
#include "core/ConversionFailure.h"
#include "core/ToolResultMapping.h"

#include <QTest>
#include <csignal>

class TestToolResultMapping : public QObject {
    Q_OBJECT

private slots:
    void failures_data()
    {
        QTest::addColumn<QString>("toolID");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        const QString magickMemory = "ImageMagick ran out of the memory Velmora allows it and was stopped.";
        QTest::newRow("magick aborted silently") << "magick" << 128 + SIGABRT << "" << magickMemory;
        QTest::newRow("magick cache exhausted")
            << "magick" << 1 << "convert-im6.q16: cache resources exhausted `bomb.gif' @ error/cache.c/OpenPixelCache/4095."
            << magickMemory;
        QTest::newRow("ffmpeg ENOMEM") << "ffmpeg" << 1 << "Error while decoding stream #0:0: Cannot allocate memory"
                                       << "FFmpeg ran out of the memory Velmora allows it and was stopped.";
        QTest::newRow("soffice bad_alloc")
            << "soffice" << 134 << "terminate called after throwing an instance of 'std::bad_alloc'"
            << "LibreOffice ran out of the memory Velmora allows it and was stopped.";
        QTest::newRow("pandoc heap") << "pandoc" << 251 << "pandoc: out of memory (requested 1048576 bytes)"
                                     << "Pandoc ran out of the memory Velmora allows it and was stopped.";
        // A crash of an engine bounded by written memory is not taken for one.
        QTest::newRow("soffice crash") << "soffice" << 128 + SIGABRT << "Fatal exception: Signal 6"
                                       << "LibreOffice failed: Fatal exception: Signal 6";
        // Its allocation failure after an earlier error follows from that error.
        QTest::newRow("magick allocation after a read error")
            << "magick" << 1
            << "convert-im6.q16: Not a JPEG file: starts with 0x52 0x49 `s.jpg' @ error/jpeg.c/JPEGErrorHandler/338.\n"
               "convert-im6.q16: memory allocation failed `out.png' @ error/png.c/WriteOnePNGImage/9160."
            << "ImageMagick failed: convert-im6.q16: Not a JPEG file: starts with 0x52 0x49 `s.jpg' @ "
               "error/jpeg.c/JPEGErrorHandler/338.\nconvert-im6.q16: memory allocation failed `out.png' @ "
               "error/png.c/WriteOnePNGImage/9160.";
        QTest::newRow("ordinary failure") << "magick" << 1 << "convert-im6.q16: improper image header `a.png'"
                                          << "ImageMagick failed: convert-im6.q16: improper image header `a.png'";
    }
    void failures()
    {
        QFETCH(QString, toolID);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        QFETCH(QString, message);
        try {
            ToolResultMapping::check(toolID, CommandResult{exitCode, QString(), error, false});
            QFAIL("no failure");
        } catch (const ConversionFailure &failure) {
            QCOMPARE(failure.errorDescription(), message);
        }
    }
};

QTEST_GUILESS_MAIN(TestToolResultMapping)
#include "tst_toolresultmapping.moc"
