#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Reads the files Velmora opens itself for a document: the document, and the
// files of its folder or package (an .rtfd's text and attachments, an HTML
// page's pictures). What is read is a regular file stored on a disk, opened
// without waiting (a pipe put in a file's place never blocks the reader),
// and, for a file of a folder, one that lies inside that folder once links
// are followed.
class ContainedFile
{
public:
    enum class Problem { None, Missing, Outside, NotRegular, SystemFile, TooLarge, Unreadable };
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

private:
    static std::optional<QByteArray> readOpened(const QString &path, const QString &shownAs, bool followLinks,
                                                qint64 limit, Failure *failure);
};
