#include "platform/http_download.h"

#include "platform/file_calls.h"
#include "platform/paths.h"

#include <memory>
#include <stdexcept>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

bool HttpDownloadToFile(const std::string& address, const std::string& file, const TDownloadLimits& limits,
                        const TDownloadProgress& progress, std::string& error) {
  const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty()) {
    error = "Only web addresses (http, https) can be downloaded";
    return false;
  }
  // After the collection refused a write nothing more goes into it, downloads included.
  if (WriteGateRefuses(file)) {
    error = "Cannot create " + file + ": " + WriteGateReason();
    return false;
  }
  // Through the file layer: a full disk in the collection is counted and closes its gate like any write.
  std::string failure;
  std::unique_ptr<TAtomicFileWriter> out;
  try {
    out = std::make_unique<TAtomicFileWriter>(file);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  // False when the system refused the bytes; the first refusal is the failure told.
  const auto store = [&](const QByteArray& data) {
    try {
      out->Write(std::string_view(data.constData(), std::size_t(data.size())));
      return true;
    } catch (const std::exception& e) {
      failure = e.what();
      return false;
    }
  };
  QNetworkAccessManager manager;
  QNetworkRequest request(url);
  // Redirects are followed only to an address at least as safe (never from https to http).
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(10);
  request.setTransferTimeout(limits.timeoutMs);
  QNetworkReply* reply = manager.get(request);
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  std::int64_t received = 0;
  const auto fail = [&](const std::string& why) {
    if (failure.empty()) failure = why;
    reply->abort();
  };
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { fail("The download took too long"); });
  QTimer cancelPoll;
  if (limits.cancelled) {
    QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
      if (limits.cancelled()) fail("The download was cancelled");
    });
    cancelPoll.start(100);
  }
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    const QByteArray data = reply->readAll();
    received += data.size();
    if (received > limits.maxBytes) return fail("The file is larger than " + std::to_string(limits.maxBytes) + " bytes");
    if (failure.empty() && !store(data)) reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > limits.maxBytes)
      fail("The file is larger than " + std::to_string(limits.maxBytes) + " bytes");
  });
  QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 got, qint64 total) {
    if (progress && failure.empty()) progress(got, total);
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  deadline.start(limits.timeoutMs);
  if (!reply->isFinished()) loop.exec();
  deadline.stop();
  if (failure.empty() && reply->error() != QNetworkReply::NoError)
    failure = reply->errorString().toStdString();
  if (failure.empty()) {
    const QByteArray rest = reply->readAll();
    received += rest.size();
    if (received > limits.maxBytes) failure = "The file is larger than " + std::to_string(limits.maxBytes) + " bytes";
    else store(rest);
  }
  reply->deleteLater();
  if (failure.empty()) {
    try {
      out->Commit();
      return true;
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  // The writer takes its unfinished file with it; the old file stays.
  error = failure;
  return false;
}
