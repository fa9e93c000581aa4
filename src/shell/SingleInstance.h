#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QLocalServer;
class QLocalSocket;

// One Velmora per user: a later launch hands its files to the instance that
// already runs, over a local socket in the user's runtime folder, and quits
// instead of opening a second window. Both ends check that the other end
// belongs to the same user.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // The socket of this user: velmora.socket in $XDG_RUNTIME_DIR, else in
    // a folder of this user's own (mode 0700, made here) named with the user
    // id in the temporary folder, else in Velmora's folder of the user's
    // cache: the first that is this user's alone and where the socket's path
    // fits its address (106 bytes). Empty when none is: there is then no
    // single instance.
    static QString defaultServerName();

    explicit SingleInstance(QString serverName = defaultServerName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    QString serverName() const { return m_serverName; }

    // Gives `files` (possibly none) to a running instance. True once that
    // instance has confirmed it took them; false when none runs or it did not
    // answer within `timeoutMs`.
    bool handOver(const QList<QUrl> &files, int timeoutMs = 5000);

    // Becomes the instance later launches hand over to. A socket left behind
    // by an instance that ended without closing it is replaced. False when
    // the socket cannot be made (another instance then keeps it), or when
    // there is no name for it, which a warning line then tells.
    bool listen();
    bool isListening() const;

signals:
    // A later launch handed these file URLs over (empty when it had none);
    // the window should come to the front either way.
    void filesReceived(const QList<QUrl> &files);

private:
    void accept();
    void read(QLocalSocket *socket);

    QString m_serverName;
    QLocalServer *m_server = nullptr;
};
