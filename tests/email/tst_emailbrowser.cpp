// A hostile message's page opened in headless Chromium: no script runs and
// nothing is fetched. A control page without the safeguards shows that the
// browser would run the script and reach the local server.
#include "EmailTestSupport.h"

#include "converters/email/EmailConverter.h"
#include "converters/email/HtmlSanitizer.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

using namespace EmailTestSupport;

namespace {

// Answers every request with 404 and remembers the request lines.
class RecordingServer : public QTcpServer {
public:
    // One entry per readyRead: the first line then available, or "(connection)" when that line was
    // empty. The test clears it between the control run and the hostile runs.
    QStringList requests;

    RecordingServer()
    {
        // One newConnection signal can stand for several pending sockets, so the loop drains them
        // all.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Only the first line is kept; readAll discards the rest of what arrived, so
                    // headers are never recorded.
                    const QByteArray line = socket->readLine().trimmed();
                    requests.append(QString::fromLatin1(line.isEmpty() ? QByteArray("(connection)") : line));
                    socket->readAll();
                    // An empty 404 with Connection: close lets the browser finish the request at
                    // once instead of waiting on this socket.
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                // The socket is the context of both connections, so they go away when deleteLater
                // destroys it after the disconnect.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

// finished is true only when Chromium exited normally before the timeout; dom is what --dump-dom
// printed, and netLog is the text of the network log file.
struct BrowserRun {
    QString dom;
    QString netLog;
    bool finished = false;
};

// Opens a page in headless Chromium, keeping the event loop running so the
// local server can answer, and returns the final DOM and the network log.
BrowserRun openInChromium(const QString &page, const QTemporaryDir &dir, const QString &tag)
{
    BrowserRun run;
    // Without chromium the run comes back with finished false, which the test's QVERIFY then
    // rejects.
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        return run;
    // The tag keeps each run's network log and profile directory apart, for example
    // control-net.json and hostile-net.json.
    const QString netLog = dir.filePath(tag + QStringLiteral("-net.json"));
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                             QStringLiteral("--disable-gpu"), QStringLiteral("--disable-background-networking"),
                             QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                             QStringLiteral("--no-first-run"),
                             QStringLiteral("--user-data-dir=") + dir.filePath(tag + QStringLiteral("-profile")),
                             QStringLiteral("--log-net-log=") + netLog, QStringLiteral("--dump-dom"),
                             QUrl::fromLocalFile(page).toString()});
    // The method waits in an event loop rather than in waitForFinished so that RecordingServer, on
    // this same thread, can accept and answer the browser's requests.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(90000, &loop, &QEventLoop::quit);
    // If the process has already ended or never started, exec would sit out the whole 90 seconds
    // for nothing.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    // Still running here means the 90-second timer quit the loop, so the process is killed and the
    // run is reported as unfinished.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // Only a normal exit is checked; the exit code is not.
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.dom = QString::fromUtf8(process.readAllStandardOutput());
    run.netLog = QString::fromUtf8(readFile(netLog));
    return run;
}

// The addresses of the requests in a network log that went to one of `hosts`.
QStringList requestsTo(const QString &netLog, const QStringList &hosts)
{
    QStringList hits;
    // The log is scanned as text for every "url":"…" string rather than parsed as JSON.
    static const QRegularExpression url(QStringLiteral("\"url\":\"([^\"]+)\""));
    QRegularExpressionMatchIterator it = url.globalMatch(netLog);
    while (it.hasNext()) {
        const QString address = it.next().captured(1);
        for (const QString &host : hosts)
            if (QUrl(address).host() == host)
                hits.append(address);
    }
    return hits;
}

} // namespace

class TestEmailBrowser : public QObject {
    Q_OBJECT

private slots:
    void hostilePageRunsNothingAndLoadsNothing()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty(),
                 "chromium is not installed (scripts/setup.sh installs it)");
        RecordingServer server;
        // The server listens on a free local port, which is passed to the message generator.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const QStringList hosts{QStringLiteral("127.0.0.1"), QStringLiteral("tracker.example")};

        QTemporaryDir dir;
        QVERIFY(!generateMessages(dir, server.serverPort()).isEmpty());

        // Control: the same tricks without our page around them do work,
        // the disguised style addresses included.
        const QString control = writeFile(
            dir, QStringLiteral("control.html"),
            QStringLiteral("<!doctype html><html><head><title>t</title></head><body><h1 id=\"greet\">x</h1>"
                           "<script>document.title='pwned-head'</script>"
                           "<img src=\"http://127.0.0.1:%1/track.png\">"
                           "<p style=\"background: u&#114;l(http://127.0.0.1:%1/decimal.png)\">a</p>"
                           "<p style=\"background: \\75 rl(http://127.0.0.1:%1/escape.png)\">b</p>"
                           "<p style=\"background: url(http://127.0.0.1:%1/open.png\">c</p>"
                           "<svg><style>p.s { background: u&#114;l(http://127.0.0.1:%1/svg.png) }</style></svg>"
                           "<p class=\"s\">d</p></body></html>")
                .arg(server.serverPort())
                .toUtf8());
        // The control run proves that the setup would catch a failure: the script renames the
        // title, and each disguised style address is fetched.
        const BrowserRun controlRun = openInChromium(control, dir, QStringLiteral("control"));
        QVERIFY(controlRun.finished);
        QVERIFY(controlRun.dom.contains(QStringLiteral("<title>pwned-head</title>")));
        for (const char *path : {"/track.png", "/decimal.png", "/escape.png", "/open.png", "/svg.png"})
            QVERIFY2(server.requests.contains(QStringLiteral("GET %1 HTTP/1.1").arg(QLatin1String(path))),
                     qPrintable(server.requests.join(QLatin1Char('\n'))));
        // The control's log must also show hits; otherwise an empty result on the hostile pages
        // would prove nothing.
        QVERIFY(!requestsTo(controlRun.netLog, hosts).isEmpty());
        // Cleared so that the hostile runs start with no recorded requests.
        server.requests.clear();

        QStringList log;
        const QString page = dir.filePath(QStringLiteral("hostile.html"));
        ConversionEngine::convertEMLToHTML(dir.filePath(QStringLiteral("hostile.eml")), page,
                                           recordingContext(&log));
        // The page as written, and as a viewer that ignores its policy line
        // reads it: the sanitized markup alone must load nothing either.
        QString withoutPolicy = QString::fromUtf8(readFile(page));
        QVERIFY(withoutPolicy.contains(HtmlSanitizer::contentSecurityPolicyMeta()));
        // With the policy line removed, the second view tests the sanitized markup on its own.
        withoutPolicy.remove(HtmlSanitizer::contentSecurityPolicyMeta());
        const QString unguarded = writeFile(dir, QStringLiteral("unguarded.html"), withoutPolicy.toUtf8());
        // baseName gives the tags "hostile" and "unguarded", so these profiles and logs stay apart
        // from the control's.
        for (const QString &viewed : {page, unguarded}) {
            const BrowserRun run = openInChromium(viewed, dir, QFileInfo(viewed).baseName());
            QVERIFY(run.finished);
            // The greeting shows that the page's content was rendered.
            QVERIFY2(run.dom.contains(QStringLiteral("<h1 id=\"greet\">Hello reader</h1>")), qPrintable(run.dom));
            QVERIFY2(!run.dom.contains(QStringLiteral("pwned")), qPrintable(run.dom));
            // The angle brackets in the title stay escaped text.
            QVERIFY(run.dom.contains(QStringLiteral("<title>Hostile &lt;page&gt;</title>")));
            QVERIFY2(server.requests.isEmpty(),
                     qPrintable(viewed + QLatin1Char('\n') + server.requests.join(QLatin1Char('\n'))));
            // A non-empty log guards against the hits check passing only because logging failed.
            QVERIFY(!run.netLog.isEmpty());
            const QStringList hits = requestsTo(run.netLog, hosts);
            QVERIFY2(hits.isEmpty(), qPrintable(hits.join(QLatin1Char('\n'))));
        }
    }
};

// No GUI application is needed; the core event loop is enough for the sockets and the process.
QTEST_GUILESS_MAIN(TestEmailBrowser)
#include "tst_emailbrowser.moc"
