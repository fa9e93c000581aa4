// The window under a desktop platform theme with fonts of its own: qt6ct,
// loaded for real, with settings this test writes (a large serif in points
// for every control). The theme sets its application font once the event
// loop runs, after ours, and again when its settings change; every control
// still shows Velmora's font, push buttons and fields as much as labels, and
// the search field's placeholder shows whole in a window 1196 points wide
// (on a screen of 1200 by 800 points, at 1x and at 2x).
#include "ViewTestModel.h"
#include "ViewTestWindow.h"

#include "views/kit/Theme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QtTest>

#include <algorithm>

using namespace ViewTest;

namespace {

// The theme's fonts: unlike any of ours in family and in unit.
const char *const themeSettings = "[Fonts]\n"
                                  "general=\"DejaVu Serif,16,-1,5,50,0,0,0,0,0\"\n"
                                  "fixed=\"DejaVu Serif,15,-1,5,50,0,0,0,0,0\"\n";

// The application fonts set, in order, once the test began watching.
class FontWatch final : public QObject {
public:
    QList<QFont> fonts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationFontChange)
            fonts.append(QApplication::font());
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class PlatformThemeTest : public QObject {
    Q_OBJECT
public:
    PlatformThemeTest(const QFont &themeFont, FontWatch *watch, const QString &settingsPath)
        : m_themeFont(themeFont), m_watch(watch), m_settingsPath(settingsPath)
    {
    }

private slots:
    void initTestCase()
    {
        // The theme gave the application its font before ours was set.
        QVERIFY2(m_themeFont.family() == QStringLiteral("DejaVu Serif") && m_themeFont.pointSize() == 16,
                 qPrintable(QStringLiteral("the qt6ct platform theme is not in effect (font %1); "
                                           "scripts/setup.sh installs it")
                                .arg(m_themeFont.toString())));
    }

    // As the application starts: the window shows before the event loop
    // runs, then the theme sets its font. Every control shows ours, and the
    // window, 1196 wide, shows the search field's placeholder whole.
    void startUp()
    {
        Harness harness;
        // Not waiting for the first engine scan: nothing may run before the
        // window shows.
        harness.model = std::make_unique<ConverterViewModel>(harness.dependencies(smallCatalog()));
        ConverterViewModel &model = *harness.model;
        MainWindow window(&model);
        window.show();
        window.resize(1196, window.height());
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(m_watch->fonts.contains(m_themeFont));
        // What the theme's font change set going.
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        window.flushRefresh();
        QTRY_COMPARE(window.width(), 1196);
        checkPlaceholder(window);

        model.addFiles({harness.file(QStringLiteral("holiday photo.mp4")), harness.file(QStringLiteral("b.mp4"))});
        window.flushRefresh();
        QApplication::processEvents();
        const QFont ours = Theme::font(Theme::TextStyle::body);
        QCOMPARE(QApplication::font(), ours);
        int checked = 0;
        for (const QWidget *widget : window.findChildren<QWidget *>()) {
            if (!widget->isVisible())
                continue;
            const bool control = qobject_cast<const QAbstractButton *>(widget) ||
                                 qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QLabel *>(widget) ||
                                 qobject_cast<const QAbstractItemView *>(widget) ||
                                 qobject_cast<const QPlainTextEdit *>(widget);
            if (!control)
                continue;
            ++checked;
            const QFont font = widget->font();
            const QString what = QStringLiteral("%1 %2: %3")
                                     .arg(QLatin1String(widget->metaObject()->className()), widget->objectName(),
                                          font.toString());
            QVERIFY2(font.family() == Theme::fontFamily() || font.family() == Theme::monospaceFamily(),
                     qPrintable(what));
            QVERIFY2(font.pixelSize() > 0, qPrintable(what));
            // A control without a font of its own shows the application's.
            if (!widget->testAttribute(Qt::WA_SetFont))
                QVERIFY2(font == ours, qPrintable(what));
        }
        QVERIFY(checked > 20);
        for (const char *name : {"addFilesButton", "clearButton", "chooseOutputButton", "engineSetupButton",
                                 "settingsButton", "legalButton", "searchField"}) {
            auto *widget = window.findChild<QWidget *>(QLatin1String(name));
            QVERIFY2(widget && widget->isVisible(), name);
            QVERIFY2(widget->font() == ours, qPrintable(QLatin1String(name) + u' ' + widget->font().toString()));
        }
    }

    // The theme's settings are saved anew, with a larger font, while the
    // window is open: the theme sets its font again a little later; the
    // search field keeps its placeholder whole and the controls our font.
    void themeFontChangesWhileOpen()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        window.resize(1196, window.height());
        QTRY_COMPARE(window.width(), 1196);
        window.flushRefresh();

        // As a settings dialog saves: a new file in place of the old.
        QSaveFile settings(m_settingsPath);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(QByteArray(themeSettings).replace("Serif,16", "Serif,20"));
        QVERIFY(settings.commit());
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(m_watch->fonts.cbegin(), m_watch->fonts.cend(),
                                             [](const QFont &font) { return font.pointSize() == 20; }),
                                 60000);
        // What the theme's font change set going.
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        window.flushRefresh();

        checkPlaceholder(window);
        // Nor do the controls change their font.
        const QFont ours = Theme::font(Theme::TextStyle::body);
        for (const char *name : {"addFilesButton", "chooseOutputButton", "settingsButton", "searchField"}) {
            auto *widget = window.findChild<QWidget *>(QLatin1String(name));
            QVERIFY2(widget && widget->font() == ours,
                     qPrintable(QLatin1String(name) + u' ' + (widget ? widget->font().toString() : QString())));
        }
    }

private:
    // The search field's placeholder shows whole: the line edit draws it
    // inside its text margins and two pixels on either side.
    static void checkPlaceholder(MainWindow &window)
    {
        auto *field = window.findChild<QLineEdit *>(QStringLiteral("searchField"));
        QVERIFY(field);
        const QMargins margins = field->textMargins();
        const int room = field->contentsRect().width() - margins.left() - margins.right() - 4;
        QCOMPARE(field->fontMetrics().elidedText(field->placeholderText(), Qt::ElideRight, room),
                 field->placeholderText());
    }

    QFont m_themeFont;
    FontWatch *m_watch;
    QString m_settingsPath;
};

int main(int argc, char **argv)
{
    // The theme's settings, where qt6ct reads them. It finds them through
    // QStandardPaths, whose test mode would move them: instead every
    // standard folder is one of this run's own.
    QTemporaryDir home;
    if (!home.isValid() || !QDir(home.path()).mkpath(QStringLiteral("config/qt6ct")))
        return 1;
    QFile settings(home.filePath(QStringLiteral("config/qt6ct/qt6ct.conf")));
    if (!settings.open(QIODevice::WriteOnly) || settings.write(themeSettings) < 0)
        return 1;
    settings.close();
    for (const char *name : {"CONFIG", "DATA", "CACHE", "STATE"})
        qputenv((QByteArray("XDG_") + name + "_HOME").constData(),
                QFile::encodeName(home.filePath(QString::fromLatin1(name).toLower())));
    qputenv("QT_QPA_PLATFORMTHEME", "qt6ct");

    QApplication application(argc, argv);
    const QFont themeFont = QApplication::font();
    FontWatch watch;
    application.installEventFilter(&watch);
    // As the shell starts: our look and font first, then the event loop.
    Theme::apply(application, Theme::Appearance::light);
    PlatformThemeTest test(themeFont, &watch, settings.fileName());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platformtheme.moc"
