// Application information: versions, the update check against a local
// server, links and the problem report.
#include "AppTestSupport.h"
#include "app/AppInfo.h"
#include "app/ProblemReport.h"
#include "app/UpdateCheck.h"

#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace {

// Answers every request with one fixed HTTP response and keeps the requests.
class FeedServer : public QObject {
public:
    // Each connection buffers its request until the headers end, records it once, writes the fixed
    // response and closes; any request body is ignored.
    FeedServer(int status, QByteArray body) : m_status(status), m_body(std::move(body))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Headers can arrive over several readyRead signals, so each socket gets its own
                // buffer, freed when that socket disconnects; both lambdas use the socket as
                // context and die with it.
                auto *buffer = new QByteArray;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    // Without the blank line the headers are incomplete, so nothing is answered
                    // until more bytes arrive.
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    requests << *buffer;
                    // Every status other than 200 gets the reason text "Not Found"; only the
                    // numeric status matters to the tests.
                    const QByteArray reason = m_status == 200 ? "OK" : "Not Found";
                    // Content-Length and Connection: close let the client read exactly the body
                    // and then see the connection end.
                    socket->write("HTTP/1.1 " + QByteArray::number(m_status) + " " + reason
                                  + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
                    delete buffer;
                    socket->deleteLater();
                });
            }
        });
        // Port 0 is implied, so the system picks a free port, which url() reads back.
        m_server.listen(QHostAddress::LocalHost);
    }
    // The request-line check in updateCheckAgainstALocalFeed expects the path this link carries.
    QUrl url() const { return QUrl(QString("http://127.0.0.1:%1/updates/velmora.json").arg(m_server.serverPort())); }
    QList<QByteArray> requests;

private:
    QTcpServer m_server;
    int m_status;
    QByteArray m_body;
};

// The "notes" value is a number, yet the newer-version row still expects an offer, so a non-text
// notes field does not make the feed malformed.
QByteArray feed(const QString &version, const QString &url)
{
    return QString("{\"version\": \"%1\", \"url\": \"%2\", \"notes\": 1}").arg(version, url).toUtf8();
}

} // namespace

class TestAppInfo : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Keeps standard paths out of the user's real folders for every test in this class.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The rows fix how isVersionNewerThan reads versions: dot-separated pieces compared as
    // numbers, missing or unreadable pieces counting 0.
    void versionComparison_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        // Compared as numbers, 10 beats 9; as text "1.10" would sort before "1.9".
        QTest::newRow("1.10 > 1.9") << "1.10" << "1.9" << true;
        // "1.2" is padded to 1.2.0, so the two are equal and neither is newer.
        QTest::newRow("1.2 vs 1.2.0") << "1.2" << "1.2.0" << false;
        QTest::newRow("1.2.1 > 1.2") << "1.2.1" << "1.2" << true;
        // "0-beta" counts 0, so 1.0-beta and 1.0 are equal.
        QTest::newRow("beta piece counts 0") << "1.0-beta" << "1.0" << false;
        QTest::newRow("2.0-beta > 1.9") << "2.0-beta" << "1.9" << true;
        QTest::newRow("equal") << "2.1" << "2.1" << false;
        // "1..2" reads as 1.2, which beats 1.1.
        QTest::newRow("empty pieces dropped") << "1..2" << "1.1" << true;
        // "dev" reads as 0, so any version with a positive piece is newer.
        QTest::newRow("anything beats dev") << "0.1" << "dev" << true;
        QTest::newRow("signs") << "+2" << "1" << true;
        // A piece too large for the number type counts 0, so 0 against 1 is not newer.
        QTest::newRow("huge piece counts 0") << "99999999999999999999" << "1" << false;
    }
    void versionComparison()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(AppInfo::isVersionNewerThan(candidate, current), newer);
    }

    // A link is accepted only with https and a host equal to the maker host or ending in a dot
    // plus it, compared without regard to letter case.
    void downloadLinkTrust_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("trusted");
        const QString host = AppInfo::makerHost();
        QTest::newRow("maker host") << "https://" + host + "/download" << true;
        QTest::newRow("subdomain") << "https://downloads." + host + "/v2" << true;
        QTest::newRow("letter case") << "https://DOWNLOADS." + host.toUpper() + "/v2" << true;
        // The host ends with the maker host's text but lacks the dot before it, so it is refused.
        QTest::newRow("no dot boundary") << "https://evil" + host + "/v2" << false;
        QTest::newRow("plain http") << "http://" + host + "/download" << false;
        QTest::newRow("other host") << "https://example.org/" + host << false;
        // Everything before "@" is user info, so the parsed host is example.org.
        QTest::newRow("user info trick") << "https://" + host + "@example.org/" << false;
        QTest::newRow("no host") << "https:///download" << false;
        QTest::newRow("not a link") << "download page" << false;
    }
    void downloadLinkTrust()
    {
        QFETCH(QString, link);
        QFETCH(bool, trusted);
        QCOMPARE(AppInfo::isTrustedDownloadLink(QUrl(link)), trusted);
    }

    // Each row gives the HTTP status, the feed body, and the alert text the model must show for
    // them.
    void updateCheckAgainstALocalFeed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("informative");
        const QString host = AppInfo::makerHost();
        const QString version = AppInfo::version();
        QTest::newRow("newer with trusted link")
            << 200 << feed("999.0", "https://" + host + "/download") << "Velmora 999.0 is available"
            << "You have " + version + ". The download page explains what is new.";
        QTest::newRow("same version") << 200 << feed(version, "https://" + host + "/") << "You have the latest version"
                                      << "Velmora " + version + " is the newest release.";
        // A valid body behind a 404 still fails, so the status is judged before the body.
        QTest::newRow("404 with a valid body")
            << 404 << feed("999.0", "https://" + host + "/") << "Could not check for updates"
            << host + " did not answer. Check your connection and try again.";
        // A version given as a number rather than text counts as a malformed feed.
        QTest::newRow("malformed body") << 200 << QByteArray("{\"version\": 3}") << "Could not check for updates"
                                        << host + " did not answer. Check your connection and try again.";
        QTest::newRow("not an object") << 200 << QByteArray("[\"999.0\"]") << "Could not check for updates"
                                       << host + " did not answer. Check your connection and try again.";
        // The text says what is wrong with the link.
        const auto untrusted = [](const QString &problem) {
            return "Velmora 999.0 was announced with a download link that " + problem
                + ". Get it from the web site instead.";
        };
        QTest::newRow("untrusted host") << 200 << feed("999.0", "https://evil" + host + "/") << "Could not check for updates"
                                        << untrusted("is outside " + host);
        QTest::newRow("http link on the maker's own host")
            << 200 << feed("999.0", "http://" + host + "/") << "Could not check for updates"
            << untrusted("does not use https (it is http), so the download could be tampered with on the way");
        // The space and the bad percent escape make the link invalid, which gives its own message.
        QTest::newRow("malformed link") << 200 << feed("999.0", "https://exa mple.com/%zz")
                                        << "Could not check for updates" << untrusted("is not a valid address");
    }
    void updateCheckAgainstALocalFeed()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, informative);
        // A fresh server per row, so its request list holds only this row's request.
        FeedServer server(status, body);
        FakeDesktop desktop;
        // Answer 0 picks the first button where a download is offered; in the other rows the
        // answer is taken from the queue but nothing opens.
        desktop.alertAnswers << 0;  // "Open Download Page" when offered
        ModelDependencies deps = testDependencies(m_dir.path(), desktop);
        deps.updateFeedURL = server.url();
        ConverterViewModel model(deps);
        QSignalSpy done(&model, &ConverterViewModel::updateCheckFinished);
        model.checkForUpdates();
        QVERIFY(done.wait(30000));
        QCOMPARE(desktop.alerts.size(), 1);
        QCOMPARE(desktop.alerts[0].message, message);
        QCOMPARE(desktop.alerts[0].informativeText, informative);
        // Only a newer version with an accepted link is offered with buttons; every failure alert
        // has none.
        const bool offered = message.endsWith("is available");
        const QStringList buttons = offered ? QStringList{"Open Download Page", "Later"} : QStringList();
        QCOMPARE(desktop.alerts[0].buttons, buttons);
        const QList<QUrl> opened =
            offered ? QList<QUrl>{QUrl("https://" + AppInfo::makerHost() + "/download")} : QList<QUrl>();
        QCOMPARE(desktop.opened, opened);
        QCOMPARE(server.requests.size(), 1);
        // Header names are case-insensitive in HTTP, so the request is lowercased before matching.
        const QByteArray request = server.requests[0].toLower();
        // The trailing space makes the path end exactly there, before the protocol version.
        QVERIFY(request.startsWith("get /updates/velmora.json "));
        QVERIFY(request.contains(("user-agent: velmora/" + AppInfo::version()).toLower().toUtf8()));
    }

    // Binding and then closing a server yields a local port with no listener, so the connection is
    // refused and the check fails quickly.
    void updateCheckWithoutAServer()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        FakeDesktop desktop;
        ModelDependencies deps = testDependencies(m_dir.path(), desktop);
        deps.updateFeedURL = QUrl(QString("http://127.0.0.1:%1/feed.json").arg(port));
        ConverterViewModel model(deps);
        QSignalSpy done(&model, &ConverterViewModel::updateCheckFinished);
        model.checkForUpdates();
        QVERIFY(done.wait(30000));
        QCOMPARE(desktop.alerts.size(), 1);
        QCOMPARE(desktop.alerts[0].message, QString("Could not check for updates"));
    }

    // A report is mailed only when a mail handler exists and opening the mailto link succeeds.
    void problemReport_data()
    {
        QTest::addColumn<bool>("mailHandler");
        QTest::addColumn<bool>("openWorks");
        QTest::addColumn<bool>("mailed");
        QTest::newRow("mail program opens it") << true << true << true;
        QTest::newRow("no mail program") << false << true << false;
        QTest::newRow("opening fails") << true << false << false;
    }
    void problemReport()
    {
        QFETCH(bool, mailHandler);
        QFETCH(bool, openWorks);
        QFETCH(bool, mailed);
        FakeDesktop desktop;
        desktop.openSucceeds = openWorks;
        ModelDependencies deps = testDependencies(m_dir.path(), desktop);
        deps.hasMailHandler = [mailHandler] { return mailHandler; };
        // The gate holds the first scan, so the report is built before any engine result; it is
        // shared so the copy inside the dependencies stays alive on the scanning thread.
        auto gate = std::make_shared<Gate<QList<ToolStatus>>>();
        // The stop token lets the model end the wait if it stops the check.
        deps.checkTools = [gate](const ToolPaths &, std::stop_token stop) { return gate->pass("scan", stop); };
        ConverterViewModel model(deps);
        QSignalSpy done(&model, &ConverterViewModel::problemReportFinished);

        // Before the first scan the engines are "not scanned".
        model.reportProblem();
        QVERIFY(done.wait(30000));
        const QString address = AppInfo::supportAddress();
        if (mailed) {
            QCOMPARE(desktop.opened.size(), 1);
            const QUrl mail = desktop.opened[0];
            QCOMPARE(mail.scheme(), QString("mailto"));
            QCOMPARE(mail.path(), address);
            const QUrlQuery query(mail);
            const QString version = AppInfo::version();
            const QString build = AppInfo::build();
            QCOMPARE(query.queryItemValue("subject", QUrl::FullyDecoded),
                     "Velmora " + version + " (" + build + "): Bug report");
            const QString body = query.queryItemValue("body", QUrl::FullyDecoded);
            // The body starts with three questions, each followed by room to answer, then the
            // separator.
            QVERIFY(body.startsWith("What happened:\n\n\nWhat did you expect:\n\n\n"
                                    "File type you converted (for example MP4 to GIF):\n\n\n---\n"));
            QVERIFY(body.contains("\nVelmora " + version + " (" + build + ")\nmacOS "));
            // With the scan still held, the engines line must be last and read "not scanned".
            QVERIFY(body.endsWith("\nEngines: not scanned"));
            QVERIFY(desktop.alerts.isEmpty());
            QVERIFY(desktop.clipboard.isEmpty());
        } else {
            // Without mail, the address goes to the clipboard and the alert built by noMailAlert
            // says so.
            QCOMPARE(desktop.clipboard, QStringList{address});
            QCOMPARE(desktop.alerts.size(), 1);
            QCOMPARE(desktop.alerts[0], ProblemReport::noMailAlert(address, AppInfo::version(), AppInfo::build()));
            QCOMPARE(desktop.alerts[0].informativeText,
                     "The support address " + address + " is on the clipboard. Please mention Velmora "
                         + AppInfo::version() + " (" + AppInfo::build() + ") in your message.");
        }
        // Releases the held scan with one tool missing and two broken, then waits for it to apply
        // before the model is destroyed.
        gate->release("scan", toolStatuses({"unar"}, {{"pandoc", "broken"}, {"sips", "broken"}}));
        QVERIFY(waitForFirstScan(model));
    }

    void enginesLineListsEnginesInScanOrder()
    {
        // An empty status list reads "not scanned".
        QCOMPARE(ProblemReport::enginesSummary({}), QString("not scanned"));
        // One broken tool does not appear in the expected line, so not every scanned tool is
        // listed; the rest follow definition order with ok, broken or missing.
        QCOMPARE(ProblemReport::enginesSummary(toolStatuses({"unar"}, {{"pandoc", "broken"}, {"sips", "broken"}})),
                 QString("FFmpeg ok, LibreOffice ok, Pandoc broken, ImageMagick ok, unar missing, msgconvert ok"));
        // The arguments become the footer: version and build, then OS version, hardware model and
        // processor, then the engines line.
        const QString body = ProblemReport::body("2.1", "45", "14.5.0", "MacBookPro16,1", "Intel", "FFmpeg ok");
        QVERIFY(body.endsWith("---\nVelmora 2.1 (45)\nmacOS 14.5.0, MacBookPro16,1, Intel\nEngines: FFmpeg ok"));
        // Characters that mean something in a link survive the round trip.
        const QUrl mail = ProblemReport::mailtoURL("help@velmora.example", "a&b=c", "x+y #1?\n100%");
        QCOMPARE(QUrlQuery(mail).queryItemValue("subject", QUrl::FullyDecoded), QString("a&b=c"));
        QCOMPARE(QUrlQuery(mail).queryItemValue("body", QUrl::FullyDecoded), QString("x+y #1?\n100%"));
    }

    // When opening a link fails, the link is copied and an alert says so; successful opens show no
    // alert.
    void linksFallBackToTheClipboard()
    {
        FakeDesktop desktop;
        ModelDependencies deps = testDependencies(m_dir.path(), desktop);
        ConverterViewModel model(deps);
        model.openLink(AppInfo::websiteURL());
        QCOMPARE(desktop.opened, QList<QUrl>{QUrl("https://" + AppInfo::makerHost() + "/products/velmora")});
        QVERIFY(desktop.alerts.isEmpty());
        desktop.openSucceeds = false;
        model.openLink(AppInfo::privacyURL());
        const QString link = "https://" + AppInfo::makerHost() + "/privacy";
        QCOMPARE(desktop.clipboard, QStringList{link});
        QCOMPARE(desktop.alerts.last().message, QString("The link could not be opened"));
        QCOMPARE(desktop.alerts.last().informativeText, link + " is on the clipboard.");

        // A non-link argument still opens the system settings application.
        model.openSystemSettings("not a link at all");
        QCOMPARE(desktop.opened.last(), QUrl::fromLocalFile("/System/Applications/System Settings.app"));
        // A tool without a web site opens nothing, so the last opened entry is unchanged.
        model.openWebsite(EngineTool::lookup("sips"));  // no web site: nothing
        QCOMPARE(desktop.opened.last(), QUrl::fromLocalFile("/System/Applications/System Settings.app"));
        model.openWebsite(EngineTool::lookup("pandoc"));
        QCOMPARE(desktop.opened.last(), QUrl("https://pandoc.org"));
    }

    void systemLines()
    {
        // Expects three dotted numbers such as 14.5.0 from the machine running the test.
        QVERIFY(AppInfo::osVersion().contains(QRegularExpression("^\\d+\\.\\d+\\.\\d+$")));
        QVERIFY(!AppInfo::hardwareModel().isEmpty());
        QVERIFY(!AppInfo::version().isEmpty());
        QCOMPARE(AppInfo::updateFeedURL(), QUrl("https://" + AppInfo::makerHost() + "/updates/velmora.json"));
    }
};

// The tests need no widgets, so only a core application is created.
QTEST_GUILESS_MAIN(TestAppInfo)
#include "tst_appinfo.moc"
