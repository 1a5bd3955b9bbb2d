/*
 * Turns a window's help context into a topic and opens that topic's page, or tells the user that
 * no help was found. ShowHelpTopic works out the source from HelpSettings, falling back to the
 * local pages and, when those are not installed, to the translated help. ShowLocalizedHelp goes
 * another way: the distributor's help if one is set, else the start page for the interface
 * language. Both catch standard exceptions thrown on the way and report them with a message.
 */
#include "foundation/help.h"

#include <filesystem>
#include <system_error>

#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"

THelpSettings HelpSettings;

namespace {

// The error code overload keeps a failed lookup from throwing: such a path simply counts as no
// file.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

void OpenLocalPage(const std::string& folder, const std::string& topic) {
  const std::string page = JoinPath(folder, topic + ".htm");
  // A topic without a page of its own is a section of the start page.
  if (IsFile(page)) OpenURL("file://" + page);
  else OpenURL("file://" + JoinPath(folder, "index.htm") + (topic == "index" ? "" : "#" + topic));
}

}  // namespace

// The context is the index into the table: 20 gives "qod", while 17, whose entry is null, and 37,
// one past the end, give "index". Removing or reordering entries would shift the topics of the
// contexts after them.
std::string HelpContextToTopic(int context) {
  static const char* const topics[] = {
      nullptr,    "edit",        "browser", "options",    "contwind", "analysis",   "main",     "elmenu",
      "compmenu", "recoveropt",  "mercy",   "categs",     "categs",   "addnew",     "browsermenu", "eldata",
      "elparam",  nullptr,       "element", "statistics", "qod",      "statistics", "statistics", "taskman",
      "plan",     "leech",       "postpone", "reguse",    "contmenu", "workload",   "file",     "tools",
      "helpmenu", "window",      "search",  "view",       "learnmenu"};
  if (context < 0 || context >= int(std::size(topics)) || !topics[context]) return "index";
  return topics[context];
}

void TranslateHelpTopic(std::string& topic) {
  static const char* const titles[][2] = {
      {"HELP", "Introduction"},     {"EDIT", "Edit menu"},       {"CONTWIND", "Contents"},
      {"MAIN", "Main menu"},        {"ELMENU", "Element menu"},  {"COMPMENU", "Component menu"},
      {"TASKMAN", "Tasklists"},     {"RECOVEROPT", "Recovery_options"}, {"CATEGS", "Categories"},
      {"QOD", "Question_of_the_Day"}, {"ADDNEW", "Add_new"},   {"BROWSERMENU", "Browser menu"},
      {"ELDATA", "Element data"},   {"ELPARAM", "Element parameters"}, {"LEECH", "Leeches"},
      {"REGUSE", "Registry"},       {"CONTMENU", "Contents menu"}, {"HELPMENU", "Help menu"},
      {"LEARNMENU", "Learn menu"}};
  // The keys of the table are in capitals, so the topic is folded before the search. One without a
  // row, such as "plan", goes on to CapitalizeText as "PLAN".
  topic = UpperCaseAscii(topic);
  for (const auto& row : titles)
    if (topic == row[0]) {
      topic = row[1];
      break;
    }
  topic = CapitalizeText(topic);
}

std::string LocalHelpFolder() { return IncludeTrailingSeparator(JoinPath(ProgramFolder(), "help/help")); }

void ShowHelpTopic(const std::string& topic) {
  try {
    THelpSettings& s = HelpSettings;
    const std::string folder = LocalHelpFolder();
    const bool localPages = IsFile(JoinPath(folder, "index.htm"));
    // These fallbacks change a local copy, so the user's stored choice survives them.
    int source = s.Source == 2 ? 3 : s.Source;
    if ((source == 0 && s.TranslatedAddress.empty()) || (source == 1 && s.OnlineAddress.empty())) source = 3;
    if (source == 3 && !localPages) {
      const std::string text = "You did not install local help files" + std::string(CRLF) +
                               "HTML Help files not found" + CRLF + folder;
      if (s.DownloadAddress.empty()) ShowInformation(text);
      else ShowInformationWithLink(text, s.DownloadAddress);
      // This change is stored: later calls start from the translated help. With its address empty
      // they fall back to 3 again and repeat the message until index.htm exists or the settings
      // change.
      s.Source = 0;
      if (s.TranslatedAddress.empty()) return;
      source = 0;
    }
    switch (source) {
      case 0: {
        // TranslateHelpTopic rewrites its argument, and the error message below still needs the
        // plain topic.
        std::string title = topic;
        TranslateHelpTopic(title);
        OpenURL(s.TranslatedAddress + title);
        break;
      }
      case 1: OpenURL(s.OnlineAddress + "help/" + topic + ".htm"); break;
      default: OpenLocalPage(folder, topic); break;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot show help: " + topic, &e);
  }
}

void ShowLocalizedHelp() {
  try {
    const std::string& help = HelpSettings.DistributorHelp;
    if (!help.empty()) {
      if (StartsWithNoCase(help, "http://") || StartsWithNoCase(help, "https://")) {
        OpenURL(help);
        return;
      }
      // A name from the distributor's data: only a file inside "bin" is opened, never a path leading out.
      const std::string page = PlainNameInFolder(JoinPath(ProgramFolder(), "bin"), help);
      if (page.empty()) ShowError("Help file not found" + std::string(CRLF) + help);
      else ShellOpenFile(page);
      return;
    }
    const std::string page = JoinPath(ProgramFolder(), "translat/" + HelpSettings.Language + ".help/index.htm");
    if (IsFile(page)) OpenURL("file://" + page);
    else ShowInformation("Help file not found" + std::string(CRLF) + page);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot show help", &e);
  }
}
