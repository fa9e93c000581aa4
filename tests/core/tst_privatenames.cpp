// Our own names in an engine's words, put back as the user's file names.
#include "core/PrivateNames.h"

#include <QTest>

namespace {

// In the rows, u1 names a work folder under /tmp, and u2 is the stem of the staging and
// intermediate files.
const QString u1 = QStringLiteral("Velmora-0A1B2C3D-847A-18A4-92B0-AABBCCDDEEFF");
const QString u2 = QStringLiteral("Velmora-11111111-2222-3333-4444-555555555555");
// The space and brackets make the rows check that such characters in the user's paths are matched
// as plain text.
const QString input = QStringLiteral("/home/me/My Photos/photo [1].jpg");
const QString output = QStringLiteral("/home/me/My Photos/photo [1]-converted.png");
// The staging file is a hidden file beside the output, named by u2 with the output's extension.
const QString staging = QStringLiteral("/home/me/My Photos/.") + u2 + QStringLiteral(".png");

} // namespace

class TestPrivateNames : public QObject {
    Q_OBJECT

private slots:
    void apply_data()
    {
        QTest::addColumn<QString>("stepInput");
        QTest::addColumn<QString>("stepOutput");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString intermediate = "/tmp/" + u1 + "/" + u2 + ".tif";
        // The staging file, by its whole path or by its name alone, reads as the output's file
        // name.
        QTest::newRow("staging file in a folder with spaces")
            << input << staging << "no pixels defined in cache `" + staging + "' @ error"
            << "no pixels defined in cache `photo [1]-converted.png' @ error";
        QTest::newRow("staging file by its name alone")
            << input << staging << "cannot write ." + u2 + ".png." << "cannot write photo [1]-converted.png.";
        // Inside the work folder, source.jpg and result.png stand for the step's input and output
        // and read as the user's file names.
        QTest::newRow("links for plain names")
            << input << staging << "magick /tmp/" + u1 + "/source.jpg /tmp/" + u1 + "/result.png"
            << "magick photo [1].jpg photo [1]-converted.png";
        // An intermediate step input reads as the input's base name with the intermediate's
        // extension upper-cased: u2.tif gives photo [1] (intermediate TIF).
        QTest::newRow("link to an intermediate file")
            << intermediate << staging << "insufficient data in `/tmp/" + u2 + "/source.tif'"
            << "insufficient data in `photo [1] (intermediate TIF)'";
        QTest::newRow("intermediate file") << input << intermediate << intermediate + ": cannot open"
                                           << "photo [1] (intermediate TIF): cannot open";
        // An engine's own file in the work folder loses only its folder, and the bare folder
        // becomes a temporary folder.
        QTest::newRow("a file an engine named inside our folder")
            << input << intermediate << "/tmp/" + u1 + "/photo.pdf exists" << "photo.pdf exists";
        QTest::newRow("a folder") << input << staging << "/tmp/" + u1 + ": Permission denied"
                                  << "a temporary folder: Permission denied";
        QTest::newRow("the user's own names stay")
            << input << staging << input + " and source.jpg" << input + " and source.jpg";
    }
    void apply()
    {
        QFETCH(QString, stepInput);
        QFETCH(QString, stepOutput);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The names are given for the whole conversion, then forStep narrows them to one step
        // before apply rewrites the text.
        QCOMPARE(PrivateNames(input, output, staging).forStep(stepInput, stepOutput).apply(text), expected);
    }

    // In a failure's text the user's own files go by their names alone; a
    // file of the same name elsewhere keeps its path.
    void forMessage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the input's whole path")
            << "Premature end of JPEG file `" + input + "'" << "Premature end of JPEG file `photo [1].jpg'";
        QTest::newRow("the output's whole path") << output + ": Permission denied"
                                                 << "photo [1]-converted.png: Permission denied";
        // forMessage also turns the staging path into the output's name, as apply does.
        QTest::newRow("private names as apply() puts them")
            << "no pixels defined in cache `" + staging + "'" << "no pixels defined in cache `photo [1]-converted.png'";
        // Only the user's exact paths are shortened, so the same file name in another folder keeps
        // its path.
        QTest::newRow("another folder's file") << "/elsewhere/photo [1].jpg is missing"
                                               << "/elsewhere/photo [1].jpg is missing";
    }
    void forMessage()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(PrivateNames(input, output, staging).forMessage(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestPrivateNames)
#include "tst_privatenames.moc"
