#include "DocumentReaders.h"

#include "DocReader.h"
#include "DocxReader.h"
#include "HtmlReader.h"
#include "OdtReader.h"
#include "RtfReader.h"
#include "SandboxedTextDocument.h"
#include "TextReader.h"
#include "WebarchiveReader.h"
#include "WordmlReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

namespace {

constexpr qint64 MaxDocumentSize = 512LL * 1024 * 1024;

bool readFile(const QString &path, QByteArray *data, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = QStringLiteral("the file does not exist");
        return false;
    }
    if (!info.isFile()) {
        *error = QStringLiteral("not a regular file");
        return false;
    }
    if (info.size() > MaxDocumentSize) {
        *error = QStringLiteral("the file is too large");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    *data = file.readAll();
    return true;
}

} // namespace

bool DocumentReaders::canRead(const QString &format)
{
    static const QSet<QString> formats = {"doc", "docx", "htm", "html", "odt", "rtf",
                                          "rtfd", "txt", "webarchive", "wordml"};
    return formats.contains(format);
}

std::unique_ptr<QTextDocument> DocumentReaders::read(const QString &path, const QString &format,
                                                     QString *error, const QString &inputEncoding)
{
    QString localError;
    QString &err = error ? *error : localError;
    err.clear();
    if (!canRead(format)) {
        err = QStringLiteral("%1 documents are not supported").arg(format.toUpper());
        return nullptr;
    }

    auto doc = std::make_unique<SandboxedTextDocument>();
    doc->setUndoRedoEnabled(false);
    const QString folder = QFileInfo(path).absolutePath();
    bool ok = false;

    if (format == QLatin1String("rtfd")) {
        const QFileInfo info(path);
        if (!info.isDir()) {
            err = QStringLiteral("an RTFD document must be a folder");
            return nullptr;
        }
        QByteArray data;
        const QString rtf = QDir(path).filePath(QStringLiteral("TXT.rtf"));
        if (!readFile(rtf, &data, &err)) {
            err = QStringLiteral("the RTFD folder holds no TXT.rtf");
            return nullptr;
        }
        doc->setAllowedFolder(path);
        doc->setBaseUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath() + QLatin1Char('/')));
        ok = RtfReader::read(data, doc.get(), &err, path);
        if (!ok && err.isEmpty())
            err = QStringLiteral("the document is damaged");
        return ok ? std::move(doc) : nullptr;
    }

    QByteArray data;
    if (!readFile(path, &data, &err))
        return nullptr;

    if (format == QLatin1String("txt")) {
        ok = TextReader::read(data, inputEncoding, doc.get(), &err);
    } else if (format == QLatin1String("html") || format == QLatin1String("htm")) {
        doc->setAllowedFolder(folder);
        doc->setBaseUrl(QUrl::fromLocalFile(folder + QLatin1Char('/')));
        ok = HtmlReader::read(data, doc.get(), &err, inputEncoding);
    } else if (format == QLatin1String("rtf")) {
        ok = RtfReader::read(data, doc.get(), &err);
    } else if (format == QLatin1String("docx")) {
        ok = DocxReader::read(data, doc.get(), &err);
    } else if (format == QLatin1String("odt")) {
        ok = OdtReader::read(data, doc.get(), &err);
    } else if (format == QLatin1String("doc")) {
        ok = DocReader::read(data, doc.get(), &err);
    } else if (format == QLatin1String("wordml")) {
        ok = WordmlReader::read(data, doc.get(), &err);
    } else if (format == QLatin1String("webarchive")) {
        ok = WebarchiveReader::read(data, doc.get(), &err);
    }
    if (!ok) {
        if (err.isEmpty())
            err = QStringLiteral("the document is damaged");
        return nullptr;
    }
    return doc;
}
