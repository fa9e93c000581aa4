#pragma once

#include "ContainedFolder.h"

#include <QHash>
#include <QSize>
#include <QString>
#include <QTextDocument>
#include <QUrl>

#include <stop_token>

// A QTextDocument whose resources come only from the document itself: images
// added while reading, data: URLs, and (when a folder is allowed) files inside
// that one folder. Remote URLs and files elsewhere resolve to nothing. Its
// default font and link colour are DocumentDefaults', not the application's.
class SandboxedTextDocument : public QTextDocument
{
    Q_OBJECT
public:
    explicit SandboxedTextDocument(QObject *parent = nullptr);

    // Files below `folder` may be loaded as images, unless the folder is too
    // wide to share (WideFolders): then the document reads nothing beside it.
    void setAllowedFolder(const QString &folder);
    // The same for a folder opened already.
    void setAllowedFolder(ContainedFolder folder);
    // The folder whose files the document may read; null when there is none.
    const ContainedFolder *allowedFolder() const;
    // Raw bytes served for a URL (e.g. web archive subresources), with the
    // MIME type the document declares for them.
    void addRawResource(const QUrl &url, const QByteArray &data, const QString &mimeType = {});
    // The picture called `name` is shown at `size` pixels (a side of 0: as
    // the picture has it): it is decoded no larger than it needs to be for
    // that. Said before the picture is first asked for.
    void setShownSize(const QUrl &name, QSize size);

    // Reading the document ends early once `token` is asked to stop: the
    // readers ask between the elements, rows and groups they read, and give
    // up with stoppedMessage().
    void setStopToken(std::stop_token token) { m_stop = std::move(token); }
    bool stopRequested() const { return m_stop.stop_requested(); }
    static QString stoppedMessage() { return QStringLiteral("reading the document was stopped"); }

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    struct RawResource {
        QByteArray data;
        QString mimeType;
    };
    QVariant imageFromBytes(const QByteArray &bytes, const QString &declaredType, const QUrl &url) const;
    ContainedFolder m_allowedFolder;
    QHash<QString, RawResource> m_raw;
    std::stop_token m_stop;
    QHash<QString, QSize> m_shownSizes;
};
