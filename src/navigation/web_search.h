#pragma once
// Web search tools: the user's list of search addresses in "bin/search.ini" of the program folder (one
// "caption, template" per line, "%TheText%" standing for the text), the choice among them and the
// address a text makes. A template beginning "SearchKorvantis+" searches the open collection instead.
#include <functional>
#include <string>
#include <vector>

struct TSearchTool {
  std::string Name;  // with "&" before its accelerator
  std::string URL;   // the template
};

std::string SearchToolsFile();
// The tools of the file, writing the default list first when the file is missing or too short.
std::vector<TSearchTool> LoadSearchTools();
// The template with every "%TheText%" replaced by the text, its blanks, commas, quotation marks and "&"
// percent-encoded.
std::string SearchToolURL(const std::string& urlTemplate, const std::string& text);
// The query of the element-finding dialog's lists for a general web search.
std::string ListSearchQuery(const std::vector<std::string>& mustFind, const std::vector<std::string>& mayFind,
                            const std::vector<std::string>& mustNotFind);
// The general web search address of a query, appended as it stands.
std::string WebSearchURL(const std::string& query);
// Lets the user pick a tool for text and runs it; collectionSearch runs the tool that searches the
// open collection. Always false.
bool SearchWebFor(const std::string& text, const std::function<void(const std::string&)>& collectionSearch);
