#pragma once
// Pictures for the program's own work on image files: loading any format the desktop reads, scaling,
// and writing JPEG through libjpeg with quality, progressive mode and smoothing. Plain C++ interface.
#include <memory>
#include <string>
#include <string_view>

// An SVG drawing (also gzip-packed) as it may be drawn: whatever would be fetched from another file goes (a
// picture's address, any other href but one into the drawing, url() and @import naming files, style
// sheets naming them, processing instructions, external entities, the DTD; internal entities are put in
// place), and a raster picture held in the drawing (a data: address) stays. False when it is no XML, or
// when it asks for far more drawing work than its own content (one path drawn thousands of times by <use>
// or as a font's glyph).
bool SvgWithoutOutsideReferences(std::string_view svg, std::string& drawn);

class TPicture {
 public:
  TPicture();
  ~TPicture();
  TPicture(const TPicture& other);
  TPicture& operator=(const TPicture& other);
  TPicture(TPicture&&) noexcept;
  TPicture& operator=(TPicture&&) noexcept;

  // False (and an empty picture) when the file is not a picture the desktop reads.
  bool Load(const std::string& path);
  // Only the rectangle (picture pixels, after the file's own rotation) decoded, at about width x
  // height when those are given (a JPEG then decodes at a reduced scale, much faster).
  bool LoadPart(const std::string& path, int left, int top, int width, int height, int scaledWidth = 0,
                int scaledHeight = 0);
  // The picture size a file's header gives; false when it is no picture.
  static bool FileSize(const std::string& path, int& width, int& height);
  bool IsNull() const;
  int Width() const;
  int Height() const;
  // A smooth copy scaled by factor (at least 1 x 1 pixel).
  TPicture Scaled(double factor) const;
  // A smooth copy of exactly width x height pixels (at least 1 x 1).
  TPicture ScaledTo(int width, int height) const;
  // The part of the picture in the rectangle, cut to the picture (empty outside it).
  TPicture Copy(int left, int top, int width, int height) const;
  // A picture of the size filled with one colour (0xRRGGBB).
  static TPicture Filled(int width, int height, unsigned rgb);
  // The colour (0xRRGGBB) of a pixel; 0 outside the picture.
  unsigned Pixel(int x, int y) const;
  void Fill(unsigned rgb);
  // Draws another picture with its top-left corner at (x, y); what falls outside is cut.
  void Draw(const TPicture& other, int x, int y);
  // The outline of a rectangle (left, top, right, bottom exclusive) with a pen of the width and colour
  // inside it, no fill.
  void DrawFrame(int left, int top, int right, int bottom, int penWidth, unsigned rgb);
  // quality 1..100, smoothing 0..100; false when the file could not be written.
  bool SaveAsJPEG(const std::string& path, int quality, bool progressive = false, int smoothing = 0) const;
  // A GIF of at most 256 colours chosen for the picture (giflib); false when it could not be written.
  bool SaveAsGIF(const std::string& path) const;
  // Another format by its name ("PNG", "BMP", "GIF", ...); false on failure.
  bool SaveAs(const std::string& path, const char* format) const;
  // A test picture of the size filled with a pattern that compresses like a photograph.
  static TPicture Pattern(int width, int height);

 private:
  friend class QImage ToQImage(const TPicture&);
  friend TPicture FromQImage(const class QImage&);
  struct Impl;
  std::unique_ptr<Impl> d_;
};
