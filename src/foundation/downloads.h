#pragma once
// Files from the net and files whose name does not tell what they hold.
#include <string>

#include "platform/http_download.h"

// The limits of DownloadToFile; tests lower them.
extern TDownloadLimits DownloadLimits;

// Downloads the address into the file while the caller waits; the status bar's hint line says
// "Downloading" at most every 0.25 s. An existing file of that name is deleted first; the download lands
// in a temporary file that becomes the file only when it arrived whole: a failed one leaves no file, shows
// "Download error" and returns false.
bool DownloadToFile(const std::string& address, const std::string& file);
// caption + ": Downloading " + total + " (" + received + " done)"; without a caption the text starts
// with "Downloading".
std::string DownloadProgressText(const std::string& caption, std::int64_t total, std::int64_t received);
// The web import's progress label while it downloads; empty otherwise.
std::string& DownloadCaption();
// There is no browser cache to look into on this desktop: always false.
bool IECacheFileName(const std::string& address, std::string& localFile);
// Gives a file the extension of what its first bytes show it to be (htm, mpg, wav, avi, jpg, gif);
// true when it got a new name, which path then holds.
bool CorrectFileExtension(std::string& path);
// The kind ("htm", "gif", ...) that the first bytes of a file show; empty when none.
std::string SniffFileKind(const std::string& head);
