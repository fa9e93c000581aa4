// How a failed tool run becomes the user's one-line message.
#include "core/ConversionFailure.h"
#include "core/PrivateNames.h"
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
        QTest::newRow("lsar heap") << "unar" << 1 << "Virtual memory exhausted"
                                   << "unar ran out of the memory Velmora allows it and was stopped.";
        QTest::newRow("pandoc heap") << "pandoc" << 251 << "pandoc: out of memory (requested 1048576 bytes)"
                                     << "Pandoc ran out of the memory Velmora allows it and was stopped.";
        // Stopped by its bound, LibreOffice dies by a signal before it can
        // name its crash, saying only its launcher's warning.
        const QString javaWarning = "Warning: failed to launch javaldx - java may not function correctly";
        const QString sofficeMemory = "LibreOffice ran out of the memory Velmora allows it and was stopped.";
        QTest::newRow("soffice segfault at its bound") << "soffice" << 128 + SIGSEGV << javaWarning << sofficeMemory;
        QTest::newRow("soffice abort at its bound") << "soffice" << 128 + SIGABRT << javaWarning << sofficeMemory;
        QTest::newRow("soffice silent at its bound") << "soffice" << 128 + SIGSEGV << "" << sofficeMemory;
        // Its exit with a code of its own is no crash.
        QTest::newRow("soffice exit after the warning")
            << "soffice" << 81 << javaWarning << "LibreOffice failed: " + javaWarning;
        // A crash of an engine bounded by written memory is not taken for one.
        QTest::newRow("soffice crash") << "soffice" << 128 + SIGABRT << "Fatal exception: Signal 6"
                                       << "LibreOffice failed: Fatal exception: Signal 6";
        // Its allocation failure after an earlier error follows from that error.
        QTest::newRow("magick allocation after a read error")
            << "magick" << 1
            << "convert-im6.q16: Not a JPEG file: starts with 0x52 0x49 `s.jpg' @ error/jpeg.c/JPEGErrorHandler/338.\n"
               "convert-im6.q16: memory allocation failed `out.png' @ error/png.c/WriteOnePNGImage/9160."
            << "ImageMagick failed: Not a JPEG file: starts with 0x52 0x49 “s.jpg” @ "
               "error/jpeg.c/JPEGErrorHandler/338.\nmemory allocation failed “out.png” @ "
               "error/png.c/WriteOnePNGImage/9160.";
        QTest::newRow("ordinary failure") << "magick" << 1 << "convert-im6.q16: improper image header `a.png'"
                                          << "ImageMagick failed: improper image header “a.png”";
        // Aborted on an assertion after a failed read, before its report: the
        // exceptions it echoed as they were raised say why.
        const QString im = "convert-im6.q16: ";
        const QString assertion = im + "../../magick/blob.c:4976: WriteBlob: Assertion "
                                       "`image->blob->type != UndefinedStream' failed.";
        const QString failed = "ImageMagick failed: ";
        const QString assertionSaid = "../../magick/blob.c:4976: WriteBlob: Assertion "
                                      "“image->blob->type != UndefinedStream” failed.";
        QTest::newRow("magick aborted after a failed read")
            << "magick" << 128 + SIGABRT
            << im + "Not a JPEG file: starts with 0x00 0x00 `zero.jpg'\n" + im + "memory allocation failed `out.webp'\n"
                   + assertion
            << failed + "Not a JPEG file: starts with 0x00 0x00 “zero.jpg”\nmemory allocation failed “out.webp”\n"
                   + assertionSaid;
        QTest::newRow("magick aborted on an assertion alone") << "magick" << 128 + SIGABRT << assertion
                                                              << failed + assertionSaid;
        // Its report replaces a refusal by what followed from it; the echo
        // keeps it.
        QTest::newRow("magick refused a picture too wide")
            << "magick" << 1
            << im + "width or height exceeds limit `wide.gif'\n" + im + "memory allocation failed `wide.gif'\n" + im
                   + "no images defined `out.webp'\n" + im
                   + "memory allocation failed `wide.gif' @ error/gif.c/ReadGIFImage/1304.\n" + im
                   + "no images defined `out.webp' @ error/convert.c/ConvertImageCommand/3234."
            << failed + "width or height exceeds limit “wide.gif”\nmemory allocation failed “wide.gif”\n"
                   "no images defined “out.webp”";
        // An echoed exception its report calls a warning did not stop it.
        QTest::newRow("magick echoed a warning before the error")
            << "magick" << 1
            << im + "Premature end of JPEG file `c.jpg'\n" + im + "Premature end of JPEG file `c.jpg'\n" + im
                   + "Bogus Huffman table definition `c.jpg'\n" + im + "memory allocation failed `o.png'\n" + im
                   + "Premature end of JPEG file `c.jpg' @ warning/jpeg.c/JPEGWarningHandler/389.\n" + im
                   + "Bogus Huffman table definition `c.jpg' @ error/jpeg.c/JPEGErrorHandler/338.\n" + im
                   + "memory allocation failed `o.png' @ error/png.c/WriteOnePNGImage/9160."
            << failed + "Bogus Huffman table definition “c.jpg”\nmemory allocation failed “o.png”";
        QTest::newRow("magick echoed its cache exhausted")
            << "magick" << 128 + SIGABRT << im + "cache resources exhausted `bomb.webp'\n" + assertion << magickMemory;
        // Its report starts with warnings: the first error is the cause, and
        // what follows it comes after it.
        QTest::newRow("magick warnings before the error")
            << "magick" << 1
            << "convert-im6.q16: iCCP: known incorrect sRGB profile `a.png' @ warning/png.c/MagickPNGWarningHandler/1671.\n"
               "convert-im6.q16: improper image header `a.png' @ error/png.c/ReadPNGImage/4294.\n"
               "convert-im6.q16: no images defined `b.webp' @ error/convert.c/ConvertImageCommand/3229."
            << "ImageMagick failed: improper image header “a.png” @ error/png.c/ReadPNGImage/4294.\n"
               "no images defined “b.webp” @ error/convert.c/ConvertImageCommand/3229.";
        // Debian's ImageMagick 6 leaves its decoders' warnings out of its
        // report: the handler that raised each echoed exception tells.
        QTest::newRow("magick warnings known by their handler")
            << "magick" << 1
            << (im + "tEXt: CRC error `bad.png' [MagickPNGWarningHandler]\n").repeated(300) + im
                   + "Not enough image data `bad.png' [MagickPNGErrorHandler]\n" + im
                   + "tEXt: CRC error `bad.png' [MagickPNGWarningHandler]\n" + im
                   + "no images defined `out.webp' [ConvertImageCommand]\n" + im
                   + "no images defined `out.webp' @ error/convert.c/ConvertImageCommand/3234."
            << failed + "Not enough image data “bad.png”\nno images defined “out.webp”";
        QTest::newRow("magick error raised by a handler")
            << "magick" << 1
            << im + "Premature end of JPEG file `c.jpg' [JPEGWarningHandler]\n" + im
                   + "Bogus Huffman table definition `c.jpg' [JPEGErrorHandler]\n" + im
                   + "Bogus Huffman table definition `c.jpg' @ error/jpeg.c/JPEGErrorHandler/338."
            << failed + "Bogus Huffman table definition “c.jpg”";
        // The programs' own names before what they say are left out: the
        // message names the tool already.
        QTest::newRow("magick 7") << "magick" << 1 << "magick: improper image header `a.png'"
                                  << "ImageMagick failed: improper image header “a.png”";
        // A name that holds an apostrophe stays whole inside the quotes.
        QTest::newRow("magick name with an apostrophe")
            << "magick" << 1 << im + "improper image header `Mum's chunks.png' @ error/png.c/ReadPNGImage/4294."
            << failed + "improper image header “Mum's chunks.png” @ error/png.c/ReadPNGImage/4294.";
        // Our stand-ins' own line is the reason, without the name of the
        // macOS tool they stand in for; a silent one is still named.
        QTest::newRow("sips stand-in") << "sips" << 1 << "sips: a.heic: The file is empty."
                                       << "a.heic: The file is empty.";
        QTest::newRow("afconvert stand-in") << "afconvert" << 1 << "afconvert: a.wav: The file is not audio."
                                            << "a.wav: The file is not audio.";
        QTest::newRow("textutil stand-in without its name") << "textutil" << 1 << "notes.rtf: The file is damaged."
                                                            << "notes.rtf: The file is damaged.";
        QTest::newRow("silent stand-in") << "iconutil" << 1 << "" << "iconutil failed: exit code 1";
        QTest::newRow("bsdtar") << "tar" << 1 << "bsdtar: Error opening archive: Unrecognized archive format"
                                << "tar failed: Error opening archive: Unrecognized archive format";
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

    // What a successful ImageMagick run said of a damaged source, without
    // the program's and the file's names; nothing of a harmless warning.
    void damageWarnings_data()
    {
        QTest::addColumn<QString>("toolID");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("warning");
        const QString im = "convert-im6.q16: ";
        QTest::newRow("cut JPEG, echoed and reported")
            << "magick"
            << im + "Premature end of JPEG file `/home/me/cut.jpg' [JPEGWarningHandler]\n" + im
                   + "Premature end of JPEG file `/home/me/cut.jpg' @ warning/jpeg.c/JPEGWarningHandler/389."
            << "Premature end of JPEG file";
        QTest::newRow("corrupt data, reported only")
            << "magick"
            << im + "Corrupt JPEG data: bad Huffman code `a.jpg' @ warning/jpeg.c/JPEGWarningHandler/389."
            << "Corrupt JPEG data: bad Huffman code";
        QTest::newRow("stray bytes between segments")
            << "magick"
            << im + "Corrupt JPEG data: 12 extraneous bytes before marker 0xd9 `a.jpg' @ warning/jpeg.c/JPEGWarningHandler/389."
            << "";
        QTest::newRow("a harmless warning")
            << "magick" << im + "iCCP: known incorrect sRGB profile `a.png' [MagickPNGWarningHandler]" << "";
        QTest::newRow("damage that was an error") << "magick" << im + "Not enough image data `a.png' [MagickPNGErrorHandler]"
                                                  << "";
        QTest::newRow("another tool") << "ffmpeg" << "Premature end of JPEG file" << "";
    }
    void damageWarnings()
    {
        QFETCH(QString, toolID);
        QFETCH(QString, error);
        QFETCH(QString, warning);
        QCOMPARE(ToolResultMapping::damageWarning(toolID, CommandResult{0, QString(), error, false}).value_or(QString()),
                 warning);
    }

    // The private names in what an engine said are put back (inside the
    // plain quotes that take the place of ImageMagick's) before its
    // detail is cut to size, and the line that names the cause stays.
    void namesBeforeTheCut_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        // Raw words past the limit that fit once the names are the user's...
        QTest::newRow("fits with the user's names") << "/tmp" << "sound [2]";
        QTest::newRow("long temporary folder")
            << "/home/someone/.cache/a-rather-long/temporary-folder/for-conversions/tmp" << "sound [2]";
        // ... and words too long even then, where the lines after the cause go.
        QTest::newRow("long name") << "/tmp" << "sound [2] " + QString("recorded on the balcony ").repeated(5);
    }
    void namesBeforeTheCut()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        const QString work = folder + "/Velmora-0A1B2C3D-847A-18A4-92B0-AABBCCDDEEFF";
        const QString staging = "/home/me/Music/.Velmora-11111111-2222-3333-4444-555555555555.png";
        const PrivateNames names("/home/me/Music/" + name + ".jpg", "/home/me/Music/" + name + "-converted.png", staging);
        const QString cause = "Not a JPEG file: starts with 0x52 0x49 “" + name + ".jpg”";
        const QString source = work + "/source.jpg";
        const QString result = work + "/result.png";
        // What ImageMagick says for a sound file named .jpg to PNG: the cause,
        // then the failures that follow from it.
        const QString said
            = "convert-im6.q16: Not a JPEG file: starts with 0x52 0x49 `" + source
            + "' @ error/jpeg.c/JPEGErrorHandler/338.\n"
              "convert-im6.q16: no pixels defined in cache `" + result + "' @ error/cache.c/OpenPixelCache/4034.\n"
              "convert-im6.q16: memory allocation failed `" + result + "' @ error/png.c/WriteOnePNGImage/9160.\n"
              "convert-im6.q16: Image width is zero in IHDR `" + result + "' @ warning/png.c/MagickPNGWarningHandler/1671.\n"
              "convert-im6.q16: Image height is zero in IHDR `" + result + "' @ warning/png.c/MagickPNGWarningHandler/1671.\n"
              "convert-im6.q16: Invalid IHDR data `" + result + "' @ error/png.c/MagickPNGErrorHandler/1645.";
        QVERIFY(said.size() > 700);
        const auto userNames = [&names](const QString &text) { return names.apply(text); };
        try {
            ToolResultMapping::check("magick",
                                     ToolResultMapping::withUserNames(CommandResult{1, QString(), said, false}, userNames));
            QFAIL("no failure");
        } catch (const ConversionFailure &failure) {
            const QString message = failure.renamed(userNames).errorDescription();
            QVERIFY2(message.startsWith("ImageMagick failed: " + cause), qPrintable(message));
            QVERIFY2(!message.contains("Velmora-"), qPrintable(message));
            QVERIFY2(message.size() <= QString("ImageMagick failed: ").size() + 700, qPrintable(message));
        }
    }
};

QTEST_GUILESS_MAIN(TestToolResultMapping)
#include "tst_toolresultmapping.moc"
