#pragma once
// Pictures of the file module: shrinking a picture to a byte or pixel limit by repeated JPEG
// encoding, and choosing or clearing the program's about and background pictures (kept in the
// program folder's "bin/images" as "about.*" and "background.*").
#include <cstdint>
#include <functional>
#include <string>

inline constexpr int CompressQuality = 80;

// Writes source to destination within maxBytes (0: no byte limit) and the pixel box maxWidth x
// maxHeight (0: none); the limits come back holding what was reached. Each pass scales the source
// picture by a factor falling by 12 %, so losses do not add up. False when nothing fitting was
// written: bad limits, an unreadable picture, or the limit not reached in 50 passes (then no file
// is left and the user is told).
bool CompressPicture(const std::string& source, const std::string& destination, std::int32_t& maxBytes,
                     std::int32_t& maxHeight, std::int32_t& maxWidth);
// Reduces the picture to 600 x 450 into the collection's temporary folder (the system's without a
// collection) as "about.jpg"; path becomes that file.
bool CompressAboutPicture(std::string& path);

enum : int { ppAbout = 0, ppBackground = 1 };
// The installed picture (which: ppAbout, ppBackground), any extension; empty when none.
std::string ProgramPicturePath(int which);
// Installs the picture (the about picture reduced first; a bitmap becomes JPEG).
bool SetProgramPicture(const std::string& path, int which);
// Lets the user choose the picture; no choice offers "Clear the picture?". True when the picture
// changed or was cleared; path then holds the new file (empty when cleared).
bool ChangeProgramPicture(std::string& path, int which);
// Offers to open a picture the program could not read in the desktop's program.
void OfferInvalidImagePreview(const std::string& path);

// The program's file browser for pictures (the image kind), starting in the open collection's remembered
// picture folder, which a choice moves; empty when cancelled. The file browser installs it.
extern std::function<std::string()> ChoosePictureFile;
// Runs after a program picture changed (the about box and the background window show it).
extern std::function<void(int which)> ProgramPictureChanged;
