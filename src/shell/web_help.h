#pragma once
// The Help menu's web pages and searches. The addresses are settings of the main settings file
// ([Web help]); the searched text is percent-encoded into the query, so it cannot change the address.
#include <string>

class TIniFile;

struct TWebHelpAddresses {
  std::string Troubleshooter;  // "Troubleshooter"
  std::string FAQPage;         // "FAQ page": the Help menu's FAQ and the FAQ of the web submenu
  std::string Downloads;       // "Downloads"
  std::string Videos;          // "Videos"
  std::string Wiki;            // "Wiki": the help wiki searched by its own search page
  std::string HelpSite;        // "Help site", "Wiki site", "Forum": searched through the web search
  std::string WikiSite;
  std::string Forum;
  std::string WebSearch = "https://www.google.com/";  // "Web search"
  std::string Groups = "https://groups.google.com/";  // "Groups"
  std::string Support;                                // "Support"
  std::string FAQPrefix;                              // "FAQ prefix": with the collection's stored address
};

void LoadWebHelpAddresses(const TIniFile& ini, TWebHelpAddresses& addresses);

// The queries of the Help menu's searches; empty when the address they need is not set.
std::string WikiSearchAddress(const TWebHelpAddresses& a, const std::string& text);
std::string WebSearchAddress(const TWebHelpAddresses& a, const std::string& text);
std::string GroupsSearchAddress(const TWebHelpAddresses& a, const std::string& text);
std::string SiteSearchAddress(const TWebHelpAddresses& a, const std::string& site, const std::string& text);
// The FAQ: the prefix with the stored address (at most 57 characters) when one is stored, else the page.
std::string FAQAddress(const TWebHelpAddresses& a, const std::string& stored);
