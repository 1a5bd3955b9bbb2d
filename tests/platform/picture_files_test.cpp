// Picture files read through the one reader: an SVG drawing is drawn without anything it would fetch
// from other files, and what is no regular file is never opened.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>

#include <filesystem>
#include <fstream>

#include "platform/file_calls.h"
#include "platform/images.h"
#include "platform/images_qt.h"
#include "support/fifo_watch.h"
#include "support/read_calls.h"
#include "support/open_watch.h"
#include "support/temp_dir.h"

namespace {

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Gzip(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(text.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = uInt(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A 4 x 4 picture of one colour as a data: address.
std::string HeldPicture(QColor colour, const char* format = "PNG") {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return "data:image/png;base64," + bytes.toBase64().toStdString();
}

std::string Svg(const std::string& body, const std::string& head = "") {
  return head + "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                "width='40' height='40'>" + body + "</svg>";
}

}  // namespace

TEST(PictureFiles, AnSvgKeepsWhatItHoldsAndLosesWhatItWouldFetch) {
  const std::string red = HeldPicture(Qt::red);
  QByteArray inner = QByteArray::fromStdString(Svg("<image xlink:href='/etc/passwd' width='9' height='9'/>"));
  const std::string heldDrawing = "data:image/svg+xml;base64," + inner.toBase64().toStdString();
  struct Case {
    const char* name;
    std::string svg;
    std::vector<std::string> gone, kept;
  };
  const Case cases[] = {
      {"absolute picture", Svg("<image xlink:href='/home/u/secret.png' width='9' height='9'/>"), {"secret.png"}, {"<image"}},
      {"relative picture", Svg("<image xlink:href='../secret.png' width='9' height='9'/>"), {"secret.png"}, {}},
      {"file address", Svg("<image href='file:///etc/passwd' width='9' height='9'/>"), {"passwd"}, {}},
      {"picture under an id", Svg("<image xlink:href='#pic' width='9' height='9'/>"), {"#pic"}, {}},
      {"capital data", Svg("<image xlink:href='DATA:image/png;base64,AAAA' width='9' height='9'/>"), {"DATA:"}, {}},
      {"held raster picture", Svg("<image xlink:href='" + red + "' width='9' height='9'/>"), {}, {red}},
      {"held drawing", Svg("<image xlink:href='" + heldDrawing + "' width='9' height='9'/>"), {"svg+xml"}, {}},
      {"use of another file", Svg("<use xlink:href='other.svg#part'/><use xlink:href='#own'/>"), {"other.svg"}, {"#own"}},
      {"filter picture", Svg("<filter id='f'><feImage xlink:href='/tmp/x.png'/></filter>"), {"/tmp/x.png"}, {"feImage"}},
      {"fill from a file", Svg("<rect fill='url(paint.svg#g)' stroke='url(#g)' width='9' height='9'/>"), {"paint.svg"}, {"url(#g)"}},
      {"style attribute", Svg("<rect style='fill: url(\"/x/y.svg#g\")' width='9' height='9'/>"), {"/x/y.svg"}, {"<rect"}},
      {"imported sheet", Svg("<style>@import url(/etc/style.css); rect { fill: blue }</style><rect/>"), {"@import", "style.css"}, {"<rect"}},
      {"font from a file", Svg("<style>@font-face { src: url(/usr/share/f.ttf) }</style>"), {"f.ttf"}, {}},
      {"own style", Svg("<style>rect { fill: url(#g) }</style>"), {}, {"fill: url(#g)"}},
      {"style sheet instruction", Svg("<rect/>", "<?xml-stylesheet href='/etc/a.css'?>"), {"a.css", "xml-stylesheet"}, {}},
      {"external entity", Svg("<text>&e;</text>", "<!DOCTYPE svg [<!ENTITY e SYSTEM '/etc/passwd'>]>"), {"passwd", "ENTITY", "&e;"}, {"<text"}},
      {"internal entity", Svg("<rect fill='&c;' width='9' height='9'/><text>&t;</text>",
                              "<!DOCTYPE svg [<!ENTITY c 'blue'><!ENTITY t 'words'>]>"),
       {"ENTITY", "&c;"}, {"fill=\"blue\"", "words"}},
      {"included document", Svg("<xi:include xmlns:xi='http://www.w3.org/2001/XInclude' href='/etc/passwd'/>"), {"passwd"}, {}},
      {"base", Svg("<g xml:base='/etc/'><rect/></g>"), {"/etc/"}, {"<rect"}},
      {"link", Svg("<a xlink:href='https://example.org/'><rect/></a>"), {"example.org"}, {"<rect"}},
      // A prefix left undeclared, or no namespace at all: the parser keeps the whole name, the renderer
      // still follows it.
      {"undeclared prefix", "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'><image "
       "xlink:href='/tmp/red.png' width='40' height='40'/></svg>", {"red.png"}, {"<image"}},
      {"no namespace", "<svg width='40' height='40'><image xlink:href='/tmp/red.png' width='40' height='40'/>"
       "<use xlink:href='other.svg#p'/><use xlink:href='#own'/></svg>", {"red.png", "other.svg"}, {"#own"}},
      {"other prefix and case", "<svg><image XLink:HREF='/tmp/a.png'/><image a:b:Src='/tmp/b.png'/>"
       "<g xlink:base='/etc/'/></svg>", {"a.png", "b.png", "/etc/"}, {"<image"}},
      {"prefixed style", "<svg><svg:style>@import url(/etc/style.css);</svg:style></svg>", {"style.css"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string drawn;
    ASSERT_TRUE(SvgWithoutOutsideReferences(c.svg, drawn));
    for (const std::string& gone : c.gone) EXPECT_EQ(drawn.find(gone), std::string::npos) << gone << "\n" << drawn;
    for (const std::string& kept : c.kept) EXPECT_NE(drawn.find(kept), std::string::npos) << kept << "\n" << drawn;
  }
  std::string drawn;
  EXPECT_FALSE(SvgWithoutOutsideReferences("this is no drawing", drawn));
  EXPECT_FALSE(SvgWithoutOutsideReferences("\x1f\x8b not really packed", drawn));
  // Entities that would grow the drawing far beyond its file are refused rather than spelled out; nested
  // ones are not spelled out at all.
  const std::string big = "<!DOCTYPE svg [<!ENTITY big '" + std::string(100000, 'x') + "'>]>";
  std::string many = "<text>";
  for (int k = 0; k < 200; ++k) many += "&big;";
  EXPECT_FALSE(SvgWithoutOutsideReferences(Svg(many + "</text>", big), drawn));
  std::string laughs = "<!DOCTYPE svg [<!ENTITY a0 'lol'>";
  for (int i = 1; i < 12; ++i) {
    laughs += "<!ENTITY a" + std::to_string(i) + " '";
    for (int k = 0; k < 10; ++k) laughs += "&a" + std::to_string(i - 1) + ";";
    laughs += "'>";
  }
  laughs += "]>";
  if (SvgWithoutOutsideReferences(Svg("<text>&a11;</text>", laughs), drawn)) {
    EXPECT_LT(drawn.size(), std::size_t(1) << 20);
  }
}

// The attack of a drawing brought in from outside: pictures named by absolute and relative paths, by a
// file address and a FIFO. None is opened, the FIFO keeps nothing waiting, the drawing itself shows.
TEST(PictureFiles, AnSvgDrawingNeverOpensTheFilesItNames) {
  TempDir dir;
  const std::string folder = dir.File("pictures"), outside = dir.File("outside");
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(outside);
  const std::string secret = outside + "/secret.png";
  QImage red(40, 40, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(secret), "PNG"));
  const std::string fifo = outside + "/pipe.png";
  ASSERT_TRUE(MakeFifo(fifo));
  TOpenWatch opened(secret);
  ASSERT_TRUE(opened.Watching());
  TFifoWatch waited({fifo});
  const std::string body = "<rect width='40' height='40' fill='rgb(0,0,255)'/>"
                           "<image xlink:href='" + secret + "' x='0' y='0' width='10' height='10'/>"
                           "<image xlink:href='../outside/secret.png' x='10' y='0' width='10' height='10'/>"
                           "<image xlink:href='file://" + secret + "' x='20' y='0' width='10' height='10'/>"
                           "<image xlink:href='" + fifo + "' x='30' y='0' width='10' height='10'/>";
  const std::string svg = folder + "/drawing.svg", disguised = folder + "/drawing.png";
  WriteText(svg, Svg(body));
  WriteText(disguised, Svg(body));
  for (const std::string& file : {svg, disguised}) {
    SCOPED_TRACE(file);
    TPictureReader reader(file);
    EXPECT_TRUE(reader.Scalable());
    const QImage image = reader.Reader().read();
    ASSERT_FALSE(image.isNull());
    for (const int x : {5, 15, 25, 35}) EXPECT_EQ(image.pixelColor(x, 5), QColor(0, 0, 255)) << x;
    TPicture picture;
    EXPECT_TRUE(picture.Load(file));
    int w = 0, h = 0;
    EXPECT_TRUE(TPicture::FileSize(file, w, h));
    EXPECT_EQ(w, 40);
  }
  // A prefix the drawing never declares, or no namespace at all, is no way round.
  for (const std::string& head : {std::string("<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'>"),
                                  std::string("<svg width='40' height='40'>")}) {
    SCOPED_TRACE(head);
    const std::string bare = folder + "/bare.svg";
    WriteText(bare, "<?xml version='1.0'?>" + head + "<rect width='40' height='40' fill='rgb(0,0,255)'/><image xlink:href='" +
                        secret + "' width='40' height='40'/></svg>");
    const QImage image = TPictureReader(bare).Reader().read();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(20, 20), QColor(0, 0, 255));
  }
  EXPECT_FALSE(opened.Opened()) << "the drawing's picture was read from outside";
  EXPECT_FALSE(waited.Released()) << "the drawing's FIFO kept the reader waiting";
  // A packed drawing is unpacked and cleaned alike.
  const std::string packed = folder + "/drawing.svgz";
  WriteText(packed, Gzip(Svg(body)));
  TPictureReader unpacked(packed);
  EXPECT_TRUE(unpacked.Scalable());
  const QImage image = unpacked.Reader().read();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixelColor(5, 5), QColor(0, 0, 255));
  EXPECT_FALSE(opened.Opened());
  // What is no regular file gives no picture and is not opened.
  for (const std::string& file : {fifo, std::string("/dev/zero"), folder}) {
    TPictureReader reader(file);
    EXPECT_TRUE(reader.Reader().read().isNull()) << file;
    EXPECT_NE(reader.Error(), 0) << file;
    TPicture picture;
    EXPECT_FALSE(picture.Load(file));
  }
  EXPECT_EQ(TPictureReader(fifo).Error(), kNotRegularFile);
  EXPECT_FALSE(waited.Released());
  // A raster picture reads as before, whatever its name says.
  const std::string named = folder + "/photo.svg";
  ASSERT_TRUE(red.save(QString::fromStdString(named), "PNG"));
  TPictureReader photo(named);
  EXPECT_FALSE(photo.Scalable());
  EXPECT_EQ(photo.Reader().read().pixelColor(3, 3), QColor(Qt::red));
}

// A drawing larger than an unpacked one may grow is no picture to show, and it is not read: a sparse
// file of 128 MiB costs no disk, and reading it would show in the bytes this process read.
TEST(PictureFiles, ADrawingLargerThanTheCapIsRefusedUnread) {
  TempDir dir;
  const std::string huge = dir.File("huge.svg");
  WriteText(huge, "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'><rect width='40' height='40'/>");
  std::filesystem::resize_file(huge, std::uintmax_t(128) << 20);
  const long before = IoCalls("rchar:");
  TPictureReader reader(huge);
  EXPECT_TRUE(reader.Scalable());
  EXPECT_TRUE(reader.Reader().read().isNull());
  TPicture picture;
  EXPECT_FALSE(picture.Load(huge));
  EXPECT_LT(IoCalls("rchar:") - before, 1L << 20) << "bytes read";
}

namespace {

// A zigzag path of `segments` line segments, the shape that costs the renderer most per command.
std::string HeavyPath(int segments) {
  std::string d = "M0 0";
  for (int i = 0; i < segments; ++i) d += " L" + std::to_string(i % 40) + ' ' + std::to_string(i * 7 % 40);
  return d + " Z";
}

std::string Repeated(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

}  // namespace

// A drawing is weighed before it is drawn: one heavy path drawn thousands of times (by <use>, nested
// <use> or as a drawing font's glyph) is refused for the scan alone, while a large real drawing, however
// long its own paths and texts, draws.
TEST(PictureFiles, ADrawingAskingForBoundlessDrawingWorkIsRefused) {
  const std::string path = "<defs><path id='p' d='" + HeavyPath(2000) + "'/></defs>";  // about 6,000 commands
  const std::string font = "<defs><font id='f' horiz-adv-x='1'><font-face font-family='B' units-per-em='1000'/>"
                           "<glyph unicode='x' d='" + HeavyPath(2000) + "'/><missing-glyph d='" + HeavyPath(2000) +
                           "'/></font></defs>";
  std::string nested = "<defs><path id='u0' d='" + HeavyPath(100) + "'/>";
  for (int level = 1; level < 30; ++level)
    nested += "<g id='u" + std::to_string(level) + "'>" +
              Repeated("<use xlink:href='#u" + std::to_string(level - 1) + "'/>", 2) + "</g>";
  nested += "</defs><use xlink:href='#u29'/>";
  // A map-like drawing: many distinct paths, labels, a symbol placed often, a path drawn a few times.
  std::string map = "<defs><g id='pin'><circle r='2'/><path d='M0 0 L1 2 L2 0 Z'/></g>"
                    "<path id='coast' d='" + HeavyPath(3000) + "'/></defs>";
  for (int i = 0; i < 2000; ++i) map += "<path d='" + HeavyPath(60) + "' fill='#" + std::to_string(100 + i % 800) + "'/>";
  for (int i = 0; i < 500; ++i) map += "<use xlink:href='#pin' x='" + std::to_string(i % 40) + "'/>";
  map += "<text x='0' y='10'>" + Repeated("Label ", 1000) + "<tspan>more text</tspan></text>";
  map += Repeated("<use xlink:href='#coast'/>", 5) + "<polygon points='" + Repeated("1,2 3,4 ", 5000) + "'/>";
  struct Case {
    const char* name;
    std::string svg;
    bool drawn;
  };
  const Case cases[] = {
      {"a heavy path drawn once", Svg("<path d='" + HeavyPath(20000) + "'/>"), true},
      {"flat uses of a heavy path", Svg(path + Repeated("<use xlink:href='#p'/>", 400)), false},
      {"uses before the path", Svg(Repeated("<use href='#p'/>", 400) + path), false},
      {"uses of a group holding it", Svg(path + "<g id='g'><use xlink:href='#p'/></g>" +
                                         Repeated("<use xlink:href='#g'/>", 400)), false},
      {"repeated glyphs", Svg(font + "<text font-family='B'>" + Repeated("x", 400) + "</text>"), false},
      {"repeated missing glyphs", Svg(font + "<text font-family='B'><tspan>" + Repeated("y", 400) + "</tspan></text>"),
       false},
      {"glyph characters outside text", Svg(font + "<desc>" + Repeated("x", 4000) + "</desc>"), true},
      {"nested uses doubling", Svg(nested), false},
      {"a use inside what it names", Svg("<g id='loop'><rect/><use xlink:href='#loop'/></g><use xlink:href='#loop'/>"),
       true},
      {"a large real drawing", Svg(map), true},
      // What the file spells out is bounded by its size, however much it is.
      {"a path longer than the bound drawn once", Svg("<path d='M0 0" + Repeated(" L1 2", 700000) + "'/>"), true},
      {"a text longer than the bound", Svg("<text>" + Repeated("words ", 400000) + "</text>"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string drawn;
    EXPECT_EQ(SvgWithoutOutsideReferences(c.svg, drawn), c.drawn);
    EXPECT_EQ(drawn.empty(), !c.drawn);
  }
  // Refused as a picture file too: nothing drawn, however it is opened.
  TempDir dir;
  const std::string file = dir.File("uses.svg");
  WriteText(file, Svg(path + Repeated("<use xlink:href='#p'/>", 400)));
  TPictureReader reader(file);
  EXPECT_TRUE(reader.Scalable());
  EXPECT_TRUE(reader.Reader().read().isNull());
  TPicture picture;
  EXPECT_FALSE(picture.Load(file));
}
