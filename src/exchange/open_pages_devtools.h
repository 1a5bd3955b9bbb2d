#pragma once
// The open pages of a Chromium-family browser started with its debugging endpoint on 127.0.0.1.
// Pictures come from what the page holds, else from a download of at most 20 MB within 30 s.
#include <map>
#include <memory>

#include "exchange/open_pages.h"

class TDevToolsClient;
struct TDevToolsTarget;

class TDevToolsOpenPages : public IOpenPages {
 public:
  explicit TDevToolsOpenPages(int port, int timeoutMs = 10000);
  ~TDevToolsOpenPages() override;
  bool ListPages(std::vector<TOpenPage>& pages, std::string& error) override;
  bool ReadPage(const TOpenPage& page, TPageText& text, std::string& error) override;
  bool ReadBody(const TOpenPage& page, std::string& html, std::string& error) override;
  bool ListPictures(const TOpenPage& page, std::vector<TPagePicture>& pictures, std::string& error) override;
  bool SavePicture(const TOpenPage& page, const TPagePicture& picture, const std::string& file,
                   std::string& error) override;
  bool ActivatePage(const TOpenPage& page, std::string& error) override;
  bool ClosePage(const TOpenPage& page, std::string& error) override;
  bool OpenAddress(const std::string& address, std::string& error) override;

 private:
  bool Target(const TOpenPage& page, TDevToolsTarget& target, std::string& error);
  std::unique_ptr<TDevToolsClient> client_;
  std::map<std::string, std::string> sockets_;  // page id -> its debugging WebSocket
};
