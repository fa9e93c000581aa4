#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <string>

// The one error type of every conversion step, each case with its fixed
// user-facing message.
class ConversionFailure : public std::exception {
public:
    enum class Case {
        missingTool,
        brokenTool,
        unsupportedStep,
        commandFailed,
        timedOut,
        outOfMemory,
        missingOutput,
        noComicPages,
        unreadablePDF,
        noText,
        noAudio,
        renderFailed,
        invalidEmail,
        unsafeArchive,
        archiveTooLarge,
        documentTooLarge,
        damagedDocument,
        cancelled,
    };

    static ConversionFailure missingTool(const QString &toolID, const QString &hint);
    static ConversionFailure brokenTool(const QString &toolID, const QString &detail);
    static ConversionFailure unsupportedStep(const QString &source, const QString &target);
    // Without a name, the detail alone: a line that already says the reason.
    static ConversionFailure commandFailed(const QString &name, const QString &detail);
    static ConversionFailure timedOut(const QString &name);
    // A tool stopped by the memory bound Velmora runs it under.
    static ConversionFailure outOfMemory(const QString &name);
    static ConversionFailure missingOutput(const QString &file);
    // An engine that ended without writing `file` after reading `source`:
    // what it read is what the user hears of, since the file it was to
    // write is a name the user never asked for.
    static ConversionFailure missingOutput(const QString &file, const QString &engine, const QString &source);
    static ConversionFailure noComicPages(const QString &file);
    // A file that does not open as a PDF; `reason` says why when it was
    // refused for what it holds ("its page tree lists ...").
    static ConversionFailure unreadablePDF(const QString &file, const QString &reason = {});
    static ConversionFailure noText(const QString &file);
    static ConversionFailure noAudio(const QString &file);
    static ConversionFailure renderFailed(const QString &detail);
    static ConversionFailure invalidEmail();
    // An archive refused before unpacking: an entry that points outside its folder...
    static ConversionFailure unsafeArchive(const QString &file, const QString &entry);
    // ... or content too large to unpack.
    static ConversionFailure archiveTooLarge(const QString &file, const QString &detail);
    // A document whose content would take more than its engine is given to
    // read; `detail` says how much.
    static ConversionFailure documentTooLarge(const QString &file, const QString &detail);
    // A document refused before any reader opens it, since its bytes are not
    // what its kind is made of, or their container cannot be read; `detail`
    // says what was found.
    static ConversionFailure damagedDocument(const QString &file, const QString &detail);
    static ConversionFailure cancelled();

    Case kind() const { return m_case; }
    // First payload: tool id, name, source extension, file path or detail.
    const QString &first() const { return m_first; }
    // Second payload: hint, detail or target extension.
    const QString &second() const { return m_second; }
    // Third payload: the file an engine read, where it wrote nothing.
    const QString &third() const { return m_third; }

    // The same failure with `rename` applied to its payloads (to put the
    // user's file names in place of private ones).
    ConversionFailure renamed(const std::function<QString(const QString &)> &rename) const
    {
        return {m_case, rename(m_first), rename(m_second), rename(m_third)};
    }

    QString errorDescription() const;
    const char *what() const noexcept override { return m_utf8.c_str(); }

    bool operator==(const ConversionFailure &other) const
    {
        return m_case == other.m_case && m_first == other.m_first && m_second == other.m_second
            && m_third == other.m_third;
    }

private:
    ConversionFailure(Case c, QString first = {}, QString second = {}, QString third = {});

    Case m_case;
    QString m_first;
    QString m_second;
    QString m_third;
    std::string m_utf8;
};
