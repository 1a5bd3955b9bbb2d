#pragma once
// Cleaning of known article pages before they become elements: the encyclopedia's and the program's
// help wiki's navigation, editing and contents blocks go, relative addresses point back at their site,
// the HTML filter runs with fixed letters and the heading is put on top. The string rules are written
// for one serialisation of HTML (upper-case tag names, simple attribute values without quotes), so the
// page is first rewritten into it by NormaliseArticleHTML.
#include <cstdint>
#include <string>
#include <string_view>

// Page kinds of the web import.
inline constexpr std::uint8_t pkOther = 0, pkEncyclopedia = 1, pkVideo = 2, pkHelpWiki = 4;

// Configuration: the sites whose relative addresses are made absolute and whose pages are recognised.
inline constexpr std::string_view EncyclopediaSite = "https://en.wikipedia.org";
inline constexpr std::string_view HelpWikiSite = "https://korvantis.org";
inline constexpr std::string_view HelpWikiPrefixes[2] = {"korvantis.org/wiki", "korvantis.org/help/wiki"};

// Tag names in upper case, attribute names in lower case, values made of letters, digits, "-", "_"
// and "." without quotes, other values in double quotes; comments, scripts and styles stay as they are.
std::string NormaliseArticleHTML(std::string_view html);

std::string CleanWikipediaArticle(const std::string& html);
std::string CleanHelpWikiArticle(const std::string& html);
// kind 1 and 4 cleaned as above, other kinds unchanged.
std::string CleanArticleByKind(const std::string& html, std::uint8_t kind);
void CleanArticleTitle(std::string& title, std::uint8_t kind);
// What a video page (normalised) tells of its video: the description, the channel as the author and, as
// the comment, "From " and the channel block with the views; then the page stands for its address.
void ReadYouTubePageDetails(std::string& html, const std::string& address, std::string& author, std::string& comment,
                            std::string& description);
// The reference's source: the site's name, ": " and the import title unless it is the default one.
std::string ArticleSource(std::uint8_t kind, const std::string& importTitle);
// The kind of a page from its address and title.
std::uint8_t PageKind(const std::string& address, const std::string& title);
