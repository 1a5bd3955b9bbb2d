#include "platform/single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace {

// What a new start sends: a fixed tag, then its arguments. Anything else from the socket is ignored.
const QByteArray WakeTag = "KORVANTIS-WAKE-1";
// A command line is short; a peer that sends more is not one of ours.
constexpr qint64 MaxWakeMessage = 64 * 1024;

QByteArray EncodeWake(const std::vector<std::string>& args) {
  QStringList list;
  for (const auto& a : args) list << QString::fromStdString(a);
  QByteArray payload;
  {
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << WakeTag << list;
  }
  QByteArray message;
  QDataStream out(&message, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_0);
  out << static_cast<quint32>(payload.size());
  message.append(payload);
  return message;
}

// True when buffer holds a whole message; args then holds its arguments (valid false when malformed).
bool DecodeWake(const QByteArray& buffer, bool& valid, std::vector<std::string>& args) {
  valid = false;
  if (buffer.size() < 4) return false;
  quint32 size = 0;
  {
    QDataStream in(buffer.left(4));
    in.setVersion(QDataStream::Qt_6_0);
    in >> size;
  }
  if (size > MaxWakeMessage) return true;
  if (buffer.size() < 4 + static_cast<qint64>(size)) return false;
  QDataStream in(buffer.mid(4, size));
  in.setVersion(QDataStream::Qt_6_0);
  QByteArray tag;
  QStringList list;
  in >> tag >> list;
  if (in.status() != QDataStream::Ok || tag != WakeTag) return true;
  valid = true;
  for (const auto& s : list) args.push_back(s.toStdString());
  return true;
}

// Sends the wake-up with args to the server; true when it was written.
bool SendWake(const QString& server, const std::vector<std::string>& args, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(server);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(EncodeWake(args));
  const bool sent = socket.waitForBytesWritten(timeoutMs) || socket.bytesToWrite() == 0;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
  return sent;
}

std::unique_ptr<QLockFile> MakeLock(const QString& path) {
  auto lock = std::make_unique<QLockFile>(path);
  // Held for the whole run: never stale by age, only when its process is gone.
  lock->setStaleLockTime(0);
  return lock;
}

}  // namespace

struct TSingleInstance::Impl {
  QString name, folder;
  bool usable = true;  // false when no private folder could be found: every instance then runs alone
  std::unique_ptr<QLockFile> instanceLock, hiddenLock;
  std::unique_ptr<QLocalServer> server;  // the hidden instance's
  std::function<void(const std::vector<std::string>&)> wake;
  QObject context;  // owns the connections of the accepted sockets

  QString BaseName() const { return name.toLower() + "-" + QString::number(::getuid()); }
  QString InstancePath() const { return folder + "/" + BaseName() + ".lock"; }
  QString HiddenPath() const { return folder + "/" + BaseName() + "-hidden.lock"; }
  QString Server() const {
    // A full path keeps the socket beside the locks that guard it.
    return folder + "/" + BaseName() + "-wake";
  }

  // Listens on name; whoever holds the lock that guards the name owns it, so a socket left by a dead
  // process goes.
  std::unique_ptr<QLocalServer> Listen(const QString& name) {
    auto listening = std::make_unique<QLocalServer>();
    listening->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(name);
    if (!listening->listen(name)) return nullptr;
    QLocalServer* from = listening.get();
    QObject::connect(from, &QLocalServer::newConnection, &context, [this, from] { Accept(from); });
    return listening;
  }

  void Accept(QLocalServer* from) {
    while (from && from->hasPendingConnections()) {
      QLocalSocket* socket = from->nextPendingConnection();
      if (!socket) break;
      auto buffer = std::make_shared<QByteArray>();
      auto done = std::make_shared<bool>(false);
      QPointer<QLocalSocket> guard(socket);
      auto read = [this, guard, buffer, done] {
        if (!guard || *done) return;
        buffer->append(guard->readAll());
        bool valid = false;
        std::vector<std::string> args;
        if (buffer->size() > MaxWakeMessage + 4 || DecodeWake(*buffer, valid, args)) {
          *done = true;
          guard->disconnectFromServer();
          // Later, from the event loop: the handler may leave hidden mode, which frees this socket.
          if (valid)
            QMetaObject::invokeMethod(
                &context, [this, args] { if (wake) wake(args); }, Qt::QueuedConnection);
        }
      };
      QObject::connect(socket, &QLocalSocket::readyRead, &context, read);
      QObject::connect(socket, &QLocalSocket::disconnected, &context, [read, guard] {
        read();
        if (guard) guard->deleteLater();
      });
      read();  // data may have arrived with the connection
    }
  }
};

// A folder only this user can enter: other users must not be able to plant a lock or a socket that makes
// a start hand its command line to them and end.
static bool PrivateFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

TSingleInstance::TSingleInstance(std::string name, std::string folder) : d(std::make_unique<Impl>()) {
  d->name = QString::fromStdString(name);
  if (folder.empty()) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && PrivateFolder(runtime.toStdString())) {
      folder = runtime.toStdString();
    } else {
      folder = QDir::tempPath().toStdString() + "/korvantis-" + std::to_string(::getuid());
      ::mkdir(folder.c_str(), 0700);
    }
    d->usable = PrivateFolder(folder);
  }
  d->folder = QString::fromStdString(folder);
}

TSingleInstance::~TSingleInstance() {
  LeaveHidden();
  if (d->instanceLock) d->instanceLock->unlock();
}

bool TSingleInstance::CheckSingleInstance(const std::vector<std::string>& args, int timeoutMs) {
  if (!d->usable) return false;
  // Is an instance of this user hidden? It holds the hidden lock for as long as it is.
  auto probe = MakeLock(d->HiddenPath());
  const bool hiddenRunning = !probe->tryLock(0) && probe->error() == QLockFile::LockFailedError;
  if (probe->isLocked()) probe->unlock();  // nobody hidden (a stale lock was recovered on the way)
  // The hidden instance cannot be reached: this start goes on as a normal one.
  if (hiddenRunning && !d->hiddenLock && SendWake(d->Server(), args, timeoutMs)) return true;
  if (!d->instanceLock) {
    d->instanceLock = MakeLock(d->InstancePath());
    // A visible instance does not refuse this start: the lock only tells that one runs.
    if (!d->instanceLock->tryLock(0)) d->instanceLock.reset();
  }
  return false;
}

bool TSingleInstance::HoldsInstanceLock() const { return d->instanceLock && d->instanceLock->isLocked(); }

bool TSingleInstance::EnterHidden() {
  if (d->hiddenLock) return true;
  if (!d->usable) return false;
  auto lock = MakeLock(d->HiddenPath());
  if (!lock->tryLock(0)) return false;
  auto server = d->Listen(d->Server());
  if (!server) {
    lock->unlock();
    return false;
  }
  d->hiddenLock = std::move(lock);
  d->server = std::move(server);
  return true;
}

void TSingleInstance::LeaveHidden() {
  if (d->server) {
    d->server->close();
    d->server.reset();
  }
  if (d->hiddenLock) {
    d->hiddenLock->unlock();
    d->hiddenLock.reset();
  }
}

bool TSingleInstance::Hidden() const { return d->hiddenLock != nullptr; }

void TSingleInstance::SetWakeHandler(std::function<void(const std::vector<std::string>&)> handler) {
  d->wake = std::move(handler);
}

std::string TSingleInstance::InstanceLockPath() const { return d->InstancePath().toStdString(); }
std::string TSingleInstance::HiddenLockPath() const { return d->HiddenPath().toStdString(); }
std::string TSingleInstance::ServerName() const { return d->Server().toStdString(); }
