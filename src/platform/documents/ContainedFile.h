#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Reads the files Velmora opens itself for a document: the document, and the
// files of its folder or package (an .rtfd's text and attachments, an HTML
// page's pictures). What is read is a regular file stored on a disk, opened
// without waiting (a pipe put in a file's place never blocks the reader),
// and, for a file of a folder, one resolved beneath that folder as it was
// opened (ContainedFolder).
class ContainedFile
{
public:
    // Folder: a folder stands where a file was named (not a regular file
    // either, but harmless to meet).
    enum class Problem { None, Missing, Outside, NotRegular, Folder, SystemFile, TooLarge, Unreadable };
    struct Failure {
        Problem problem = Problem::None;
        // One line, naming the file as the caller named it.
        QString message;
    };

    // The file at `path` (links followed), at most `limit` bytes.
    static std::optional<QByteArray> read(const QString &path, qint64 limit, Failure *failure);
    // The file `name` of `folder`, which must resolve inside the folder.
    static std::optional<QByteArray> readInside(const QString &folder, const QString &name, qint64 limit,
                                                Failure *failure);
    // The file open as `fd` (taken over and closed), shown as `shownAs` in
    // messages: a regular file stored on a disk, at most `limit` bytes.
    static std::optional<QByteArray> readOpened(int fd, const QString &shownAs, qint64 limit, Failure *failure);
};
