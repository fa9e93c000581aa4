#pragma once

#include "core/TemporaryItems.h"

#include <QString>

// ImageMagick 6 reads brackets, braces, '*', '?' and "%d" in a file name as
// frame, glob and pattern syntax whenever it does not run in the file's own
// folder (even with filename:literal), a relative name starting with '-' as
// an option and "png:name" as a format prefix. PlainFileNames hands it names
// it cannot misread: unless both paths are absolute and hold only ASCII
// letters, digits and "/._-+ ", the input is linked as "source.EXT" and the
// output written as "result.EXT" inside a private temporary folder (mode
// 0700), and deliver() moves the result into place. The folder goes when the
// object does, on every exit path.
class PlainFileNames {
public:
    PlainFileNames(const QString &input, const QString &inputExtension, const QString &output,
                   const QString &outputExtension);
    ~PlainFileNames();
    PlainFileNames(const PlainFileNames &) = delete;
    PlainFileNames &operator=(const PlainFileNames &) = delete;

    // The names to give the tool.
    const QString &input() const { return m_input; }
    const QString &output() const { return m_output; }

    // Moves what the tool wrote to the output path given to the constructor;
    // does nothing when the tool wrote nothing there (the caller's check of
    // the output reports that). Throws PlatformError.
    void deliver() const;

    // Whether ImageMagick takes `path` exactly as it stands.
    static bool isPlain(const QString &path);

private:
    TemporaryItems m_temporaries;
    QString m_folder;
    QString m_input;
    QString m_output;
    QString m_destination;
};
