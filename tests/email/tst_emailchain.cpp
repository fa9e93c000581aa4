// E-mail through the planned routes: .eml to PDF (page, then PDF renderer)
// and an Outlook .msg to HTML through msgconvert.
#include "EmailTestSupport.h"

#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"

#include <QGuiApplication>

using namespace EmailTestSupport;

namespace {

QString pdfText(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                                QStringLiteral("-")});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class TestEmailChain : public QObject {
    Q_OBJECT

private slots:
    void emlToPdfCarriesHeadersAndBody()
    {
        QTemporaryDir dir;
        const QJsonObject expected = generateMessages(dir);
        QVERIFY(!expected.isEmpty());
        const QString output = dir.filePath(QStringLiteral("cp1252.pdf"));
        QStringList log;
        const StepContext context = recordingContext(&log);
        ConversionEngine::runPlannedStep(QStringLiteral("eml"), QStringLiteral("pdf"), dir.filePath(QStringLiteral("cp1252.eml")), output,
                    context);
        const QString text = pdfText(output);
        QVERIFY2(!text.isEmpty(), "pdftotext found no text");
        // Compare word by word: the layout may wrap lines anywhere.
        const QString flat = text.simplified();
        QVERIFY2(flat.contains(QString::fromUtf8("Prix en € – «très» bon")), qPrintable(flat));
        QVERIFY(flat.contains(QStringLiteral("shop@example.org")));
        QVERIFY(flat.contains(QStringLiteral("you@example.org")));
        QVERIFY(flat.contains(QString::fromUtf8("Prix : 5 € – «très» ‘bien’ … naïve café")));
        QVERIFY(flat.contains(QStringLiteral("Zweite Zeile.")));
        QVERIFY(log.contains(QStringLiteral("Reading cp1252.eml")));
    }

    void msgToHtmlThroughMsgconvert()
    {
        QTemporaryDir dir;
        const QString msg = dir.filePath(QStringLiteral("report.msg"));
        QProcess perl;
        perl.start(QStringLiteral("perl"), {QStringLiteral(VELMORA_SOURCE_DIR "/tests/email/make_msg.pl"), msg});
        QVERIFY(perl.waitForFinished(60000));
        QVERIFY2(perl.exitCode() == 0, perl.readAllStandardError().constData());

        const QString output = dir.filePath(QStringLiteral("report.html"));
        QStringList log;
        StepContext context = recordingContext(&log);
        context.installedTools = {QStringLiteral("msgconvert")};
        ConversionEngine::runPlannedStep(QStringLiteral("msg"), QStringLiteral("html"), msg, output, context);
        const QString page = QString::fromUtf8(readFile(output));
        // msgconvert writes raw UTF-8 header text; it must come through whole.
        QVERIFY2(page.contains(QString::fromUtf8("<title>Quarterly report – Grüße</title>")), qPrintable(page));
        QVERIFY(page.contains(QString::fromUtf8("<tr><th>From</th><td>Zoë Sender &lt;zoe@example.org&gt;</td></tr>")));
        QVERIFY(page.contains(QStringLiteral("Hello from an Outlook message.")));
        QVERIFY(page.contains(QStringLiteral("Second line of the body.")));
    }
};

QTEST_MAIN(TestEmailChain)
#include "tst_emailchain.moc"
