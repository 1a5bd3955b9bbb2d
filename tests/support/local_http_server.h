#pragma once
// A small HTTP server on 127.0.0.1 for download tests: each path answers with a body (200), and a path
// marked stalled sends its headers and part of its body, then stays silent; a path marked held answers
// nothing until it is released. Any other path is 404.
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>
#include <string>
#include <utility>
#include <vector>

class TLocalHttpServer : public QObject {
 public:
  struct TAnswer {
    QByteArray body;
    qint64 claimedLength = -1;  // the Content-Length sent; -1: the body's length
    bool stall = false;         // the connection stays open after what was sent
    bool hold = false;          // nothing is sent until Release
  };
  std::map<QByteArray, TAnswer> answers;

  TLocalHttpServer() {
    server.listen(QHostAddress::LocalHost, 0);
    connect(&server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
          const QByteArray path = s->readAll().split(' ').value(1);
          const auto it = answers.find(path);
          if (it != answers.end() && it->second.hold) {
            held.emplace_back(path, s);
            return;
          }
          if (it == answers.end()) {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
          } else {
            const TAnswer& a = it->second;
            const qint64 length = a.claimedLength >= 0 ? a.claimedLength : a.body.size();
            s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(length) +
                     "\r\nConnection: close\r\n\r\n" + a.body);
            if (a.stall) return;
          }
          s->disconnectFromHost();
        });
      }
    });
  }
  // Sends the answer of a held path to the requests that wait for it (and to those still to come).
  void Release(const QByteArray& path) {
    TAnswer& a = answers[path];
    a.hold = false;
    for (auto& [p, s] : held)
      if (p == path && s) {
        s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(a.body.size()) +
                 "\r\nConnection: close\r\n\r\n" + a.body);
        s->disconnectFromHost();
      }
    std::erase_if(held, [&](const auto& h) { return h.first == path; });
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server.serverPort()) + path;
  }
  QTcpServer server;
  std::vector<std::pair<QByteArray, QPointer<QTcpSocket>>> held;
};
