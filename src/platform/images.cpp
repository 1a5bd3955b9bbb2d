/*
 * Implements TPicture on a QImage kept behind a pointer, with libjpeg and giflib doing the JPEG
 * and GIF encoding. Loading goes through TPictureReader, and the scaling and cutting methods
 * return new pictures and leave their source alone. Each save first encodes the whole picture into
 * memory and then hands the bytes to ReplacePictureFile, so an encoding error never touches the
 * target file. Failures come back as false or as an empty picture.
 */
#include "platform/images.h"
#include "platform/images_qt.h"
#include "platform/file_calls.h"
#include "platform/paths.h"

#include <QBuffer>
#include <QFileInfo>

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string_view>

#include <gif_lib.h>
#include <jpeglib.h>
#include <unordered_map>
#include <vector>

struct TPicture::Impl {
  QImage image;
};

TPicture::TPicture() : d_(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
TPicture::~TPicture() = default;
// Copies share their pixels through QImage until one of them is changed, so copying a picture is
// cheap.
TPicture::TPicture(const TPicture& other) : d_(std::make_unique<Impl>(*other.d_)) {}
TPicture& TPicture::operator=(const TPicture& other) {
  *d_ = *other.d_;
  return *this;
}
// A moved-from picture has no Impl. It may be destroyed or move-assigned, but other methods,
// IsNull included, would follow a null pointer.
TPicture::TPicture(TPicture&&) noexcept = default;
TPicture& TPicture::operator=(TPicture&&) noexcept = default;

bool TPicture::Load(const std::string& path) {
  TPictureReader picture(path);
  // The old image is replaced even when reading fails, so a failed Load leaves an empty picture
  // and not the previous one.
  d_->image = picture.Reader().read();
  return !d_->image.isNull();
}

bool TPicture::LoadPart(const std::string& path, int left, int top, int width, int height, int scaledWidth,
                        int scaledHeight) {
  TPictureReader picture(path);
  QImageReader& reader = picture.Reader();
  const QRect full(QPoint(0, 0), reader.size());
  // Cuts the request to the picture: of 100 x 80 pixels, a 20 x 20 part at (90, 70) becomes 10 x
  // 10. When the reader cannot tell the size, full is empty and no clip is set.
  const QRect clip = QRect(left, top, width, height).intersected(full);
  if (!full.isEmpty() && clip != full) reader.setClipRect(clip);
  if (scaledWidth > 0 && scaledHeight > 0) reader.setScaledSize(QSize(scaledWidth, scaledHeight));
  d_->image = reader.read();
  return !d_->image.isNull();
}

bool TPicture::FileSize(const std::string& path, int& width, int& height) {
  TPictureReader picture(path);
  // Asks the reader for the size without decoding the pixels. An unknown size is invalid, and
  // width and height are then both -1.
  const QSize size = picture.Reader().size();
  width = size.width(), height = size.height();
  return size.isValid();
}

bool TPicture::IsNull() const { return d_->image.isNull(); }
int TPicture::Width() const { return d_->image.width(); }
int TPicture::Height() const { return d_->image.height(); }

TPicture TPicture::Scaled(double factor) const {
  TPicture result;
  if (IsNull()) return result;
  // Rounded to the nearest pixel, then raised to 1 so a thin picture survives: 3 x 1000 by 0.1
  // gives 0.3, rounded to 0 and raised to 1, by 100.
  const int w = std::max(1, int(std::nearbyint(Width() * factor)));
  const int h = std::max(1, int(std::nearbyint(Height() * factor)));
  result.d_->image = d_->image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return result;
}

TPicture TPicture::ScaledTo(int width, int height) const {
  TPicture result;
  if (IsNull()) return result;
  result.d_->image =
      d_->image.scaled(std::max(1, width), std::max(1, height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return result;
}

TPicture TPicture::Copy(int left, int top, int width, int height) const {
  TPicture result;
  // Cut first, because QImage::copy would pad what lies outside the picture, and would copy the
  // whole image for a null rectangle.
  const QRect r = QRect(left, top, width, height).intersected(d_->image.rect());
  if (!IsNull() && !r.isEmpty()) result.d_->image = d_->image.copy(r);
  return result;
}

namespace {
// libjpeg's default error exit ends the process; a failed write jumps back and is reported as false.
struct TJpegError {
  // Must stay the first member: JpegErrorExit turns libjpeg's pointer to mgr back into a pointer
  // to the whole TJpegError.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};
void JpegErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<TJpegError*>(cinfo->err)->jump, 1); }

// The encoded picture, in memory: only whole pictures reach a file.
bool WriteJpeg(std::string& out, const QImage& rgb, int quality, bool progressive, int smoothing) {
  // Zeroed so that jpeg_destroy_compress finds nothing to release if creation itself fails.
  jpeg_compress_struct cinfo {};
  TJpegError error {};
  unsigned char* volatile encoded = nullptr;
  unsigned long size = 0;
  cinfo.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = JpegErrorExit;
  // Set before the first call that can fail, since libjpeg's error exit must not return to its
  // caller. The jump skips destructors, so no C++ object that needs one may be created between
  // here and the last libjpeg call.
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(encoded);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, const_cast<unsigned char**>(&encoded), &size);
  cinfo.image_width = JDIMENSION(rgb.width());
  cinfo.image_height = JDIMENSION(rgb.height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Needs in_color_space already set, and resets the other parameters, so quality, smoothing and
  // progression have to follow it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
  cinfo.smoothing_factor = std::clamp(smoothing, 0, 100);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Rows are fetched one by one because QImage pads each to a multiple of 4 bytes.
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Flushes the last data and sets encoded and size to their final values, so the copy into out
  // must come after it.
  jpeg_finish_compress(&cinfo);
  out.assign(reinterpret_cast<const char*>(encoded), size);
  jpeg_destroy_compress(&cinfo);
  std::free(encoded);
  return true;
}
}  // namespace

namespace {
// Replaces the file at path by the whole encoded picture: written through the file layer into a file that
// is named only when whole, so that a kill or a refused write leaves the old file and nothing beside it,
// and a closed write gate refuses the save. A folder, pipe or device standing there is refused by its type.
bool ReplacePictureFile(const std::string& path, std::string_view bytes) {
  if (NotRegularFileError(path) != 0) return false;
  try {
    WriteFileAtomically(path, bytes);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
}  // namespace

bool TPicture::SaveAsJPEG(const std::string& path, int quality, bool progressive, int smoothing) const {
  if (IsNull()) return false;
  // Three bytes a pixel in the order red, green, blue, as WriteJpeg tells libjpeg to expect;
  // transparency is dropped.
  const QImage rgb = d_->image.convertToFormat(QImage::Format_RGB888);
  std::string bytes;
  return WriteJpeg(bytes, rgb, quality, progressive, smoothing) && ReplacePictureFile(path, bytes);
}

namespace {
// A picture of at most 256 colours keeps them exactly; false when it has more.
bool ExactPalette(const std::vector<GifByteType>& red, const std::vector<GifByteType>& green,
                  const std::vector<GifByteType>& blue, std::vector<GifByteType>& indexes,
                  std::vector<GifColorType>& palette) {
  // Maps a packed colour to its palette index, in order of first appearance. The caller sizes
  // indexes to the pixel count and palette to 256 beforehand.
  std::unordered_map<std::uint32_t, GifByteType> found;
  for (std::size_t i = 0; i < red.size(); ++i) {
    const std::uint32_t key = std::uint32_t(red[i]) << 16 | std::uint32_t(green[i]) << 8 | blue[i];
    auto it = found.find(key);
    if (it == found.end()) {
      // Checked before a colour is added, so exactly 256 pass and the 257th fails; indexes 0 to
      // 255 fit the byte. What was filled in by then is overwritten by the quantizer.
      if (found.size() == 256) return false;
      const auto index = GifByteType(found.size());
      palette[index] = GifColorType{red[i], green[i], blue[i]};
      it = found.emplace(key, index).first;
    }
    indexes[i] = it->second;
  }
  return true;
}

// giflib's output: the encoded bytes gathered in memory.
int AppendGifBytes(GifFileType* gif, const GifByteType* data, int count) {
  // UserData is the string given to EGifOpen. Returning any other number than count would tell
  // giflib that the write failed.
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), std::size_t(count));
  return count;
}
}  // namespace

bool TPicture::SaveAsGIF(const std::string& path) const {
  if (IsNull()) return false;
  const QImage rgb = d_->image.convertToFormat(QImage::Format_RGB888);
  const int w = rgb.width(), h = rgb.height();
  const std::size_t count = std::size_t(w) * std::size_t(h);
  // One array per colour channel, as GifQuantizeBuffer takes them. Pixel (3, 2) of a picture 10
  // wide is element 2 * 10 + 3 = 23 in each.
  std::vector<GifByteType> red(count), green(count), blue(count), indexes(count);
  for (int y = 0; y < h; ++y) {
    const uchar* line = rgb.constScanLine(y);
    for (int x = 0; x < w; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
      red[i] = line[3 * x], green[i] = line[3 * x + 1], blue[i] = line[3 * x + 2];
    }
  }
  std::vector<GifColorType> palette(256);
  if (!ExactPalette(red, green, blue, indexes, palette)) {
    // More than 256 colours: a palette chosen for this picture (median cut) rather than a fixed cube.
    int colours = 256;
    if (GifQuantizeBuffer(unsigned(w), unsigned(h), &colours, red.data(), green.data(), blue.data(), indexes.data(),
                          palette.data()) == GIF_ERROR)
      return false;
  }
  // giflib accepts only powers of two as the map size, so all 256 entries go in; those a small
  // palette leaves unused stay black.
  ColorMapObject* map = GifMakeMapObject(256, palette.data());
  if (!map) return false;
  int error = 0;
  std::string bytes;
  GifFileType* gif = EGifOpen(&bytes, AppendGifBytes, &error);
  bool ok = gif != nullptr;
  if (ok) {
    ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) != GIF_ERROR && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) != GIF_ERROR;
    for (int y = 0; ok && y < h; ++y) ok = EGifPutLine(gif, indexes.data() + std::size_t(y) * std::size_t(w), w) != GIF_ERROR;
    // Runs after a failed step too, as it frees gif. It also appends the end of the file, so bytes
    // is complete only after it.
    if (EGifCloseFile(gif, &error) == GIF_ERROR) ok = false;
  }
  GifFreeMapObject(map);
  return ok && ReplacePictureFile(path, bytes);
}

bool TPicture::SaveAs(const std::string& path, const char* format) const {
  if (format && QByteArray(format).compare("GIF", Qt::CaseInsensitive) == 0) return SaveAsGIF(path);
  if (IsNull()) return false;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The format from the name, as a save by name takes it.
  const QByteArray named = format ? QByteArray(format) : QFileInfo(QString::fromStdString(path)).suffix().toLatin1();
  if (!d_->image.save(&buffer, named.isEmpty() ? nullptr : named.constData())) return false;
  return ReplacePictureFile(path, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

TPicture TPicture::Filled(int width, int height, unsigned rgb) {
  TPicture p;
  // At least 1 x 1, since a QImage without pixels is null and Fill would skip it. The new pixels
  // are undefined until Fill sets them.
  p.d_->image = QImage(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
  p.Fill(rgb);
  return p;
}

unsigned TPicture::Pixel(int x, int y) const {
  // The mask removes the alpha byte: 0xFF336699 becomes 0x336699. An empty picture has no valid
  // position and gives 0.
  return d_->image.valid(x, y) ? unsigned(d_->image.pixel(x, y)) & 0xFFFFFFu : 0u;
}

void TPicture::Fill(unsigned rgb) {
  // QColor::fromRgb ignores the alpha byte, so a plain 0xRRGGBB is opaque.
  if (!IsNull()) d_->image.fill(QColor::fromRgb(QRgb(rgb)));
}

void TPicture::Draw(const TPicture& other, int x, int y) {
  if (IsNull() || other.IsNull()) return;
  QPainter painter(&d_->image);
  painter.drawImage(QPoint(x, y), other.d_->image);
}

void TPicture::DrawFrame(int left, int top, int right, int bottom, int penWidth, unsigned rgb) {
  if (IsNull()) return;
  // The pen lies inside the rectangle, as a frame drawn on a canvas does.
  QPainter painter(&d_->image);
  const QColor colour = QColor::fromRgb(QRgb(rgb));
  const int w = std::max(1, penWidth);
  const int width = right - left, height = bottom - top;
  if (width <= 0 || height <= 0) return;
  // Four filled strips, each no thicker than the rectangle. For 10, 10, 20, 16 and a pen of 2 they
  // cover rows 10-11 and 14-15 and columns 10-11 and 18-19; a pen of 8 fills the whole rectangle.
  painter.fillRect(left, top, width, std::min(w, height), colour);
  painter.fillRect(left, bottom - std::min(w, height), width, std::min(w, height), colour);
  painter.fillRect(left, top, std::min(w, width), height, colour);
  painter.fillRect(right - std::min(w, width), top, std::min(w, width), height, colour);
}

TPicture TPicture::Pattern(int width, int height) {
  TPicture p;
  p.d_->image = QImage(width, height, QImage::Format_RGB32);
  // A fixed seed, so the same size gives the same picture on every run.
  std::mt19937 random(7);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(p.d_->image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int noise = int(random() % 48);
      // One noise value of 0 to 47 shifts all three channels, and & 255 wraps what overflows: 250
      // + 20 = 270 becomes 14.
      line[x] = qRgb((x * 255 / width + noise) & 255, (y * 255 / height + noise) & 255, ((x ^ y) + noise) & 255);
    }
  }
  return p;
}

// The returned image shares its pixels with the picture until either is written to, so changing
// one does not show in the other.
QImage ToQImage(const TPicture& picture) { return picture.d_->image; }

TPicture FromQImage(const QImage& image) {
  TPicture picture;
  picture.d_->image = image;
  return picture;
}
