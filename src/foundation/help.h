#pragma once
// Help pages named by short topics ("edit", "browser", ...): a window's help context gives its topic,
// and the topic is shown from the source the user chose. There is no compiled-help viewer on the
// desktop, so that source shows the local pages; an on-line source whose address is empty counts as
// missing and gives way to the local pages too.
#include <cstdint>
#include <string>

struct THelpSettings {
  // 0 on-line help of the translation, 1 on-line help, 2 compiled help (the local pages here),
  // 3 local pages in program folder + "/help/help/".
  std::uint8_t Source = 0;
  std::string OnlineAddress;      // + "help/" + topic + ".htm"
  std::string TranslatedAddress;  // + the page title
  std::string DownloadAddress;    // where the help files can be downloaded
  std::string DistributorHelp;    // an "http://" address, or a file in the program's "bin"
  std::string Language = "None";  // the interface language (its "translat" help folder)
};
// The program's help settings. Source is the one place the chosen source is held: the main settings file
// reads it into here and writes it from here, and the options dialog sets it here.
extern THelpSettings HelpSettings;

std::string HelpContextToTopic(int context);
// The topic becomes its page title in the translated help ("qod" gives "Question_of_the_day").
void TranslateHelpTopic(std::string& topic);
void ShowHelpTopic(const std::string& topic);
// The start page of the help that comes with the interface translation.
void ShowLocalizedHelp();
// program folder + "/help/help/"
std::string LocalHelpFolder();
