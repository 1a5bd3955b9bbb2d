#pragma once
// A client of a Chromium-family browser's remote debugging endpoint on the loopback interface: the
// open pages from "/json/list", activating, closing and opening pages, and, over the page's own
// WebSocket, Runtime.evaluate and Page.getResourceContent. Every call waits in a local event loop
// (windows, timers and input are served meanwhile) for at most the time limit and stops early when
// Cancelled answers true. Only 127.0.0.1 is ever contacted.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TDevToolsTarget {
  std::string Id, Type, Title, Url, WebSocketUrl;
};

class TDevToolsClient {
 public:
  explicit TDevToolsClient(int port, int timeoutMs = 10000) : port_(port), timeoutMs_(timeoutMs) {}

  // Asked a few times a second while a call waits: true gives the call up.
  std::function<bool()> Cancelled;

  bool ListTargets(std::vector<TDevToolsTarget>& targets, std::string& error);
  bool Activate(const std::string& id, std::string& error);
  bool Close(const std::string& id, std::string& error);
  bool Open(const std::string& address, std::string& error);
  // Runtime.evaluate of an expression whose value is a string, or an array of strings.
  bool EvaluateString(const TDevToolsTarget& target, const std::string& expression, std::string& value,
                      std::string& error);
  bool EvaluateStrings(const TDevToolsTarget& target, const std::string& expression,
                       std::vector<std::string>& values, std::string& error);
  // The bytes of a resource the page holds (a picture it has loaded); false when the page has none.
  bool ResourceContent(const TDevToolsTarget& target, const std::string& url, std::string& bytes,
                       std::string& error);

  int Port() const { return port_; }

 private:
  bool HttpGet(const std::string& path, bool put, std::string& body, std::string& error);
  int port_;
  int timeoutMs_;
};
