#pragma once
// Pictures handed between the platform's picture and the forms' painting (forms only).
#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <memory>
#include <string>

#include "platform/images.h"

// A picture file opened for decoding, the one way the program reads one. What is no regular file is never
// opened (Error() says why nothing reads), the format is taken from the content (the name only where the
// content has no signature), and an SVG drawing is read from a copy without its references to other
// files (SvgWithoutOutsideReferences): the drawing reader never opens a file itself.
class TPictureReader {
 public:
  explicit TPictureReader(const std::string& path);
  // A picture held in memory (one written into a page), read the same way.
  explicit TPictureReader(const QByteArray& bytes);
  ~TPictureReader();
  TPictureReader(const TPictureReader&) = delete;
  TPictureReader& operator=(const TPictureReader&) = delete;
  // Set to turn the file's own rotation into pixels.
  QImageReader& Reader() { return reader_; }
  // A drawing: it has no pixels of its own and decodes sharp at any scaled size.
  bool Scalable() const { return scalable_; }
  // The format was read from the content, not taken from the file's name.
  bool FormatByContent() const { return byContent_; }
  // The errno of an open that failed (kNotRegularFile for a FIFO or a device); 0 when the file opened.
  int Error() const { return error_; }
  // Back at the file's start for another read, without a clip rectangle or a scaled size.
  void Restart();

 private:
  void Take(std::unique_ptr<QIODevice> device, const QByteArray& suffix);
  std::unique_ptr<QIODevice> device_;
  QByteArray format_;
  bool scalable_ = false;
  bool byContent_ = false;
  int error_ = 0;
  QImageReader reader_;  // goes before the device it reads
};

// The whole picture of a file (null when it gives none), read through TPictureReader.
QImage ReadPictureFile(const std::string& path);
// The whole picture held in the bytes, read through TPictureReader.
QImage ReadPictureData(const QByteArray& bytes);

QImage ToQImage(const TPicture& picture);
TPicture FromQImage(const QImage& image);
