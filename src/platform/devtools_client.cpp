/*
 * Talks to a browser's debugging port on this computer in two ways: plain HTTP requests list,
 * open, activate and close pages, and a WebSocket to one page carries JSON commands that evaluate
 * script or fetch a resource. A page's socket address comes from ListTargets, so that call
 * precedes the evaluating ones. The calls look synchronous, but WaitFor runs a local event loop
 * under them, with a time limit and a cancel check. Failures come back as false with a message in
 * error.
 */
#include "platform/devtools_client.h"

#include <map>

#include <QByteArray>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

namespace {

// Waits in a local loop until done() holds, the time runs out or the caller cancels.
bool WaitFor(const std::function<bool()>& done, int timeoutMs, const std::function<bool()>& cancelled,
             std::string& error) {
  // The loop handles the thread's other events too, so timers and slots of the program can run
  // while a caller waits here. State that the caller depends on may have changed on return.
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(20);
  // A cancel is noticed at the next tick, within about 20 ms. An empty cancelled function means
  // that the wait cannot be cancelled.
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done() || (cancelled && cancelled())) loop.quit();
  });
  QTimer limit;
  limit.setSingleShot(true);
  bool timedOut = false;
  QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    loop.quit();
  });
  if (!done()) {
    poll.start();
    limit.start(timeoutMs);
    loop.exec();
  }
  // Asked once more after the loop, so a result that arrives together with the timeout or the
  // cancel still counts as success.
  if (done()) return true;
  error = timedOut ? "The browser did not answer in time" : "Cancelled";
  return false;
}

// The address is text that the browser sent, so it is compared with the port we asked. The host is
// matched literally: "localhost" is refused, and so is an address without a port, for which Qt
// reports -1.
bool IsLoopbackSocket(const QUrl& url, int port) {
  return (url.scheme() == "ws") && url.host() == "127.0.0.1" && url.port() == port;
}

// One command over the page's WebSocket: sends the messages in order and returns the result of the last.
bool RunCommands(const TDevToolsTarget& target, int port, int timeoutMs, const std::function<bool()>& cancelled,
                 const std::vector<QJsonObject>& commands, QJsonObject& result, std::string& error) {
  const QUrl url(QString::fromStdString(target.WebSocketUrl));
  if (!IsLoopbackSocket(url, port)) {
    error = "The page offers no debugging connection on this computer";
    return false;
  }
  QWebSocket socket;
  // A proxy set for the program could not reach this computer's own loopback address.
  socket.setProxy(QNetworkProxy::NoProxy);
  std::map<int, QJsonObject> answers;
  // Messages without an id are events of the page, not answers, and are ignored. The socket
  // delivers while WaitFor runs its loop, which is how answers fills up during the waits below.
  QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    if (o.contains("id")) answers[o.value("id").toInt()] = o;
  });
  socket.open(url);
  if (!WaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs, cancelled, error)) {
    if (socket.state() != QAbstractSocket::ConnectedState && error.empty()) error = "No connection to the page";
    return false;
  }
  int id = 0;
  for (QJsonObject c : commands) {
    // Ids start at 1 on each connection and tie an answer to its command. The loop variable is a
    // copy, so the caller's commands stay without ids.
    c["id"] = ++id;
    socket.sendTextMessage(QString::fromUtf8(QJsonDocument(c).toJson(QJsonDocument::Compact)));
    // A lost connection ends the wait too, otherwise a closed page would cost the whole timeout.
    // The limit applies to each command, so two commands may take twice timeoutMs, besides the
    // time to connect.
    if (!WaitFor([&] { return answers.count(id) != 0 || socket.state() != QAbstractSocket::ConnectedState; },
                 timeoutMs, cancelled, error))
      return false;
    // The answer is looked for before the connection is blamed: one that came just before the
    // close is still used.
    if (!answers.count(id)) {
      error = "The page closed its connection";
      return false;
    }
    const QJsonObject answer = answers[id];
    if (answer.contains("error")) {
      error = answer.value("error").toObject().value("message").toString().toStdString();
      return false;
    }
    // Each answer replaces the one before. For Page.enable followed by Page.getFrameTree, the
    // caller gets the frame tree.
    result = answer.value("result").toObject();
  }
  socket.close();
  return true;
}

QJsonObject Command(const char* method, const QJsonObject& params = {}) {
  QJsonObject c;
  c["method"] = method;
  c["params"] = params;
  return c;
}

bool Evaluate(const TDevToolsTarget& target, int port, int timeoutMs, const std::function<bool()>& cancelled,
              const std::string& expression, QJsonValue& value, std::string& error) {
  QJsonObject params;
  params["expression"] = QString::fromStdString(expression);
  // Asks for the value itself as JSON; without it an array would come back as a reference to an
  // object in the page.
  params["returnByValue"] = true;
  QJsonObject result;
  if (!RunCommands(target, port, timeoutMs, cancelled, {Command("Runtime.evaluate", params)}, result, error))
    return false;
  // A script that throws still counts as an answered command, so RunCommands returns true and the
  // exception has to be looked for here.
  if (result.contains("exceptionDetails")) {
    error = "The page could not be read: " +
            result.value("exceptionDetails").toObject().value("text").toString().toStdString();
    return false;
  }
  // RunCommands has already taken off the outer "result"; the one read here is the evaluated
  // object inside it.
  value = result.value("result").toObject().value("value");
  return true;
}

}  // namespace

bool TDevToolsClient::HttpGet(const std::string& path, bool put, std::string& body, std::string& error) {
  QNetworkAccessManager manager;
  manager.setProxy(QNetworkProxy::NoProxy);
  QNetworkRequest request(QUrl("http://127.0.0.1:" + QString::number(port_) + QString::fromStdString(path)));
  // A redirect is not followed, which keeps the request on this port. Its status is not 200, so it
  // ends as a refusal below.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = put ? manager.put(request, QByteArray()) : manager.get(request);
  const bool finished = WaitFor([reply] { return reply->isFinished(); }, timeoutMs_, Cancelled, error);
  if (!finished) {
    reply->abort();
    reply->deleteLater();
    return false;
  }
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  body = reply->readAll().toStdString();
  // Qt also reports an error for statuses such as 404. Status 0 separates the case where no HTTP
  // answer came at all; the others go on to the message that quotes the browser's own text.
  if (reply->error() != QNetworkReply::NoError && status == 0) {
    error = "No browser answers on port " + std::to_string(port_) + ": " + reply->errorString().toStdString();
    reply->deleteLater();
    return false;
  }
  reply->deleteLater();
  if (status != 200) {
    error = "The browser refused the request (" + std::to_string(status) + "): " + body;
    return false;
  }
  return true;
}

bool TDevToolsClient::ListTargets(std::vector<TDevToolsTarget>& targets, std::string& error) {
  // Cleared before the request, so a failure leaves an empty list and not the pages of an earlier
  // call.
  targets.clear();
  std::string body;
  if (!HttpGet("/json/list", false, body, error)) return false;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(body));
  if (!doc.isArray()) {
    error = "The browser's list of pages could not be read";
    return false;
  }
  for (const QJsonValue& v : doc.array()) {
    const QJsonObject o = v.toObject();
    TDevToolsTarget t;
    t.Id = o.value("id").toString().toStdString();
    t.Type = o.value("type").toString().toStdString();
    t.Title = o.value("title").toString().toStdString();
    t.Url = o.value("url").toString().toStdString();
    // Missing fields become empty strings and the page is still listed. Without a socket address
    // it can be activated or closed by its id, but RunCommands refuses it.
    t.WebSocketUrl = o.value("webSocketDebuggerUrl").toString().toStdString();
    targets.push_back(std::move(t));
  }
  return true;
}

bool TDevToolsClient::Activate(const std::string& id, std::string& error) {
  std::string body;
  // Encoding keeps the id a single part of the path: "a/b" is sent as "a%2Fb".
  return HttpGet("/json/activate/" + QUrl::toPercentEncoding(QString::fromStdString(id)).toStdString(), false, body,
                 error);
}

bool TDevToolsClient::Close(const std::string& id, std::string& error) {
  std::string body;
  return HttpGet("/json/close/" + QUrl::toPercentEncoding(QString::fromStdString(id)).toStdString(), false, body,
                 error);
}

bool TDevToolsClient::Open(const std::string& address, std::string& error) {
  std::string body;
  // The whole address is encoded, so its own "?", "&" and "#" do not mix with those of the
  // request.
  const std::string path = "/json/new?" + QUrl::toPercentEncoding(QString::fromStdString(address)).toStdString();
  // Newer browsers take only PUT here, older ones only GET.
  if (HttpGet(path, true, body, error)) return true;
  // The second attempt has its own error text, so when both fail the caller sees the reason the
  // PUT failed.
  std::string second;
  if (HttpGet(path, false, body, second)) return true;
  return false;
}

bool TDevToolsClient::EvaluateString(const TDevToolsTarget& target, const std::string& expression,
                                     std::string& value, std::string& error) {
  QJsonValue v;
  if (!Evaluate(target, port_, timeoutMs_, Cancelled, expression, v, error)) return false;
  // The expression has to yield a string. A number or an object becomes an empty value, and the
  // call still returns true.
  value = v.toString().toStdString();
  return true;
}

bool TDevToolsClient::EvaluateStrings(const TDevToolsTarget& target, const std::string& expression,
                                      std::vector<std::string>& values, std::string& error) {
  values.clear();
  QJsonValue v;
  if (!Evaluate(target, port_, timeoutMs_, Cancelled, expression, v, error)) return false;
  // Items that are not strings become empty ones, so positions still match the page's array. A
  // result that is no array gives an empty list and true.
  for (const QJsonValue& item : v.toArray()) values.push_back(item.toString().toStdString());
  return true;
}

bool TDevToolsClient::ResourceContent(const TDevToolsTarget& target, const std::string& url, std::string& bytes,
                                      std::string& error) {
  QJsonObject tree;
  if (!RunCommands(target, port_, timeoutMs_, Cancelled, {Command("Page.enable"), Command("Page.getFrameTree")},
                   tree, error))
    return false;
  QJsonObject params;
  // The root of the frame tree is the page's main frame; the resource is asked for under that
  // frame's id.
  params["frameId"] = tree.value("frameTree").toObject().value("frame").toObject().value("id");
  params["url"] = QString::fromStdString(url);
  QJsonObject result;
  if (!RunCommands(target, port_, timeoutMs_, Cancelled, {Command("Page.getResourceContent", params)}, result, error))
    return false;
  const QByteArray content = result.value("content").toString().toUtf8();
  // Binary content comes as base64, because JSON text cannot carry arbitrary bytes. Text content
  // is returned as UTF-8, whatever encoding the page was served in.
  bytes = (result.value("base64Encoded").toBool() ? QByteArray::fromBase64(content) : content).toStdString();
  return true;
}
