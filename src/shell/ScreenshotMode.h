#pragma once

#include <QDir>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

class ConverterViewModel;
class MainWindow;

// Drives the application through a fixed script and writes six pictures of
// it: a video batch to GIF, a camera RAW batch to JPEG, the engine setup
// sheet, and, on a simulated machine without engines, the welcome sheet, the
// engine prompt and the main window. Samples come from <folder>/input; the
// pictures go to <folder>. One line per picture on standard output, then
// "screenshot: done". The settings are changed in memory only.
class ScreenshotMode final : public QObject {
    Q_OBJECT
public:
    ScreenshotMode(ConverterViewModel *model, MainWindow *window, const QString &folder, QObject *parent = nullptr);

    // Starts the script (once; later calls do nothing).
    void start();

    // The fixed waits of the script, in all.
    static std::chrono::milliseconds fixedWaits();

    // The regular, visible files of `folder` whose lower-cased extension is
    // in `extensions`, sorted by name (character codes, so upper case first).
    static QList<QUrl> files(const QString &folder, const QSet<QString> &extensions);
    // The catalog conversion from `source` to `target` to use: the first
    // direct one, else the first of any kind; none leaves the selection.
    static void select(ConverterViewModel *model, const QString &source, const QString &target);

signals:
    // The script has ended ("screenshot: done" or "screenshot: no window").
    void finished();

private:
    using Step = std::function<void(std::function<void()> next)>;

    void run(QList<Step> steps);
    void sleep(std::chrono::milliseconds duration, std::function<void()> next);
    void settle(std::chrono::milliseconds duration, std::function<void()> next);
    void waitWhile(std::function<bool()> busy, std::chrono::milliseconds limit, std::function<void()> next);
    void waitForWindow(int attemptsLeft, std::function<void()> found);
    void redrawAll();
    QString output(const char *name) const;
    void writeFrame(const char *name);
    void writeSheet(const char *name);
    // Encodes and writes on the writer thread, one picture after another, so
    // the script goes on meanwhile and the lines keep their order.
    void writeInBackground(std::function<void()> work);

    QPointer<ConverterViewModel> m_model;
    QPointer<MainWindow> m_window;
    QDir m_folder;
    QString m_input;
    bool m_started = false;
    QThreadPool m_writer;
};
