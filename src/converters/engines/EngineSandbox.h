#pragma once

#include "core/process/ChildEnvironment.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// How an engine (pandoc, soffice, ffmpeg, our own stand-in tools) is started so that a file can
// neither read the user's other files or environment into its output nor
// reach the network.
//
// With bubblewrap the engine runs in a sandbox that holds the system's
// programs, libraries and fonts, the engine itself with what it runs when it
// is a wrapper script (read-only, see ProgramView), the folder of
// the document it reads (read-only: pictures and includes beside the document
// keep working) or just the one file it reads, the conversion's private work
// folder and whatever else the caller makes writable, and no network at all. Where bubblewrap cannot make a sandbox, the
// engine runs directly with every proxy variable pointed at a loopback port
// where nothing listens, and the caller adds the engine's own safeguards.
class EngineSandbox {
public:
    // `environment` is all the program gets: a cleared one with the search
    // path, the locale, HOME and TMPDIR in the private folder, the offline
    // proxies and the variables set here. bubblewrap itself runs in it, so
    // that /proc of the sandbox shows nothing else either.
    struct Command {
        QString program;
        QStringList arguments;
        ChildEnvironment environment;
    };

    // `workFolder` is the conversion's private folder (mode 0700); the engine
    // may write there and gets `workFolder`/tmp as its TMPDIR and HOME. The
    // answer of the last engine scan is taken here, once: a scan during the
    // run changes nothing about how this run's engine is started.
    explicit EngineSandbox(QString workFolder);

    // Whether this run's engine starts in a sandbox, and why not when it
    // does not: the answer taken when this run began. Every decision of the
    // run (refusing a document, an engine's own safeguards, command()) acts
    // on it.
    bool confines() const { return !m_problem.has_value(); }
    const std::optional<QString> &unconfinedBecause() const { return m_problem; }
    // The line a conversion's log gets when its engine (named as the user
    // knows it) runs without the sandbox, with the reason; none when the
    // engine is confined.
    std::optional<QString> unconfinedNote(const QString &engine) const;

    // Whether bubblewrap makes sandboxes on this machine, as the last engine
    // scan found.
    static bool isAvailable();
    // Why bubblewrap makes no sandbox on this machine ("bubblewrap is not
    // installed", "bubblewrap cannot start here: …"), or nothing when it
    // makes them: the answer the last engine scan kept (see
    // BubblewrapCheck::current), which every engine run acts on.
    static std::optional<QString> problem();

    // Makes the folder of the document at `path` readable. A document whose
    // folder is too wide to share (WideFolders: the home folder and its
    // hidden folders, the shared temporary places, the folders holding them)
    // brings only itself: those folders hold far more than its own files.
    void addDocument(const QString &path);
    // Makes the file at `path` alone readable.
    void addInput(const QString &path);
    // Makes the file at `path` alone writable; it is created empty when absent.
    void addOutput(const QString &path);
    // Makes `folder` readable: one holding the engine's own programs or the
    // modules it loads.
    void addProgramFolder(const QString &folder);
    // Makes `folder` readable and writable (an engine profile, for example).
    void addWritableFolder(const QString &folder);
    // Makes `folder`, where the system keeps an engine's own settings (such
    // as ImageMagick's security policy under /etc), readable where it exists.
    void addSystemSettings(const QString &folder);
    void setVariable(const QString &name, const QString &value);
    // Gives the engine an account of its own to look itself up in (GNUstep's
    // programs, lsar and unar, stop without one): the user it runs as, named
    // "velmora", its home the private temporary folder. The machine's
    // accounts stay out.
    void addOwnAccount();

    // The program and arguments that run `executable` with `arguments`.
    Command command(const QString &executable, const QStringList &arguments) const;

    // The private temporary folder inside the work folder.
    QString temporaryFolder() const;

private:
    QStringList sandboxArguments(const QString &executable) const;
    ChildEnvironment environment() const;

    QString m_workFolder;
    std::optional<QString> m_problem;
    QList<QPair<QString, QString>> m_readable; // source -> path seen by the engine
    QStringList m_writable;
    QList<QPair<QString, QString>> m_writableFiles; // source -> path seen by the engine
    QStringList m_settings;
    QString m_account; // the account file shown as /etc/passwd; none when empty
    QList<QPair<QString, QString>> m_variables;
};
