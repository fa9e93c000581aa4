#include "shell/SingleInstance.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr quint32 messageMagic = 0x564c4d52;  // "VLMR"
constexpr quint8 messageVersion = 1;
constexpr char acknowledgement = '\x01';
// A message larger than this is no hand-over of ours.
constexpr qint64 largestMessage = 64 * 1024 * 1024;
// A connection that has not sent a whole message by then is dropped.
constexpr int readDeadlineMs = 10000;

// Whether the process at the other end of a connected socket runs as this
// user (the kernel's credentials of the peer, not anything it claims).
bool peerIsThisUser(const QLocalSocket &socket)
{
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor < 0)
        return false;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

// Whether `path` is a folder only this user can enter: made with mode 0700
// when missing; one already there counts only when it is a folder of this
// user (not a link to one), and its mode is then narrowed to 0700. A folder
// that someone else made first is never used.
bool makePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    const int folder = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    struct stat status {};
    const bool mine = ::fstat(folder, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid()
        && ((status.st_mode & 077) == 0 || ::fchmod(folder, 0700) == 0);
    ::close(folder);
    return mine;
}

// The longest path Qt binds a local socket at: the address's sun_path less
// its ending zero and the byte Qt keeps for an abstract name (106 bytes).
constexpr qsizetype longestSocketPath = qsizetype(sizeof(sockaddr_un::sun_path)) - 2;

bool fitsSocketAddress(const QString &path)
{
    return QFile::encodeName(path).size() <= longestSocketPath;
}

} // namespace

QString SingleInstance::defaultServerName()
{
    const QString socketName = QStringLiteral("velmora.socket");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable()) {
        const QString name = QDir(runtime).filePath(socketName);
        if (fitsSocketAddress(name))
            return name;
    }
    // Without a runtime folder (or one too deep): a folder of this user's own in the shared
    // temporary folder, so no one else can put a socket where ours belongs;
    // when another user holds that name, the user's cache folder.
    const QString temporary = QDir(QDir::tempPath()).filePath(QStringLiteral("velmora-%1").arg(::getuid()));
    if (fitsSocketAddress(QDir(temporary).filePath(socketName)) && makePrivateFolder(temporary))
        return QDir(temporary).filePath(socketName);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString own = QDir(cache).filePath(QStringLiteral("Velmora"));
    if (!cache.isEmpty() && fitsSocketAddress(QDir(own).filePath(socketName)) && QDir().mkpath(cache)
        && makePrivateFolder(own))
        return QDir(own).filePath(socketName);
    return {};
}

SingleInstance::SingleInstance(QString serverName, QObject *parent)
    : QObject(parent), m_serverName(std::move(serverName))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOver(const QList<QUrl> &files, int timeoutMs)
{
    if (m_serverName.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(timeoutMs) || !peerIsThisUser(socket))
        return false;

    QStringList encoded;
    encoded.reserve(files.size());
    for (const QUrl &url : files)
        encoded.append(url.toString(QUrl::FullyEncoded));
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << messageMagic << messageVersion << encoded;
    socket.write(message);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;

    // The running instance answers once it has taken the files.
    if (!socket.waitForReadyRead(timeoutMs))
        return false;
    char answer = 0;
    return socket.getChar(&answer) && answer == acknowledgement;
}

bool SingleInstance::listen()
{
    if (m_server)
        return m_server->isListening();
    if (m_serverName.isEmpty()) {
        qWarning("velmora: single instance is off: no folder of this user's own can hold its socket in a path of at "
                 "most %d bytes; later launches open windows of their own",
                 int(longestSocketPath));
        return false;
    }
    m_server = new QLocalServer(this);
    // No socket options: with them Qt binds elsewhere and renames the socket
    // into place, which would take it from an instance that runs.
    if (!m_server->listen(m_serverName)) {
        // A socket file nobody answers on is a leftover of an instance that
        // ended abruptly; one that answers belongs to a running instance.
        QLocalSocket probe;
        probe.connectToServer(m_serverName);
        const bool answered = probe.waitForConnected(1000);
        probe.abort();
        if (answered || !QLocalServer::removeServer(m_serverName) || !m_server->listen(m_serverName)) {
            delete m_server;
            m_server = nullptr;
            return false;
        }
    }
    // Only this user may connect, whatever the umask (the peer check is the
    // second lock).
    QFile::setPermissions(m_server->fullServerName(), QFile::ReadOwner | QFile::WriteOwner);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            continue;
        }
        QTimer::singleShot(readDeadlineMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void SingleInstance::read(QLocalSocket *socket)
{
    if (socket->bytesAvailable() > largestMessage) {
        socket->abort();
        return;
    }
    QDataStream in(socket);
    in.setVersion(QDataStream::Qt_6_4);
    in.startTransaction();
    quint32 magic = 0;
    quint8 version = 0;
    QStringList encoded;
    in >> magic >> version;
    if (in.status() == QDataStream::Ok && (magic != messageMagic || version != messageVersion)) {
        in.abortTransaction();
        socket->abort();
        return;
    }
    in >> encoded;
    if (!in.commitTransaction())
        return;  // wait for the rest (or drop it when the message is broken)

    QList<QUrl> files;
    for (const QString &text : std::as_const(encoded)) {
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile())
            files.append(url);
    }
    socket->putChar(acknowledgement);
    socket->flush();
    socket->disconnectFromServer();
    emit filesReceived(files);
}
