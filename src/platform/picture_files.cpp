// Picture files opened for decoding: only regular files, and an SVG drawing only without what it
// would fetch from other files.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>
#include <string_view>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "platform/file_calls.h"
#include "platform/images.h"
#include "platform/images_qt.h"
#include "platform/xml_document.h"

namespace {

// An inflated drawing larger than this is refused: a few kilobytes of gzip could otherwise fill memory.
constexpr std::size_t kMostInflatedBytes = std::size_t(64) << 20;
// The entity texts put in place of their references, in all; beyond it the drawing is refused.
constexpr std::size_t kMostEntityBytes = std::size_t(16) << 20;

bool IsGzip(std::string_view bytes) { return bytes.size() >= 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b'; }

// A gzip stream's contents; false when it is damaged or too large.
bool Inflate(std::string_view packed, std::string& out) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = uInt(std::min<std::size_t>(packed.size(), 0x7FFFFFFF));
  out.clear();
  char block[65536];
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(block);
    z.avail_out = sizeof block;
    result = inflate(&z, Z_NO_FLUSH);
    out.append(block, sizeof block - z.avail_out);
    if (out.size() > kMostInflatedBytes || (result == Z_BUF_ERROR && z.avail_in == 0)) break;
  }
  inflateEnd(&z);
  return result == Z_STREAM_END;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view TrimmedStart(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  return s;
}

// A picture held in the drawing itself, as the renderer takes it ("data" then what follows the last
// "base64,"), that is a raster picture: a drawing inside it would be read with its own references.
bool IsHeldRasterPicture(std::string_view value) {
  if (value.substr(0, 5) != "data:") return false;
  const std::size_t at = value.rfind("base64,");
  if (at == std::string_view::npos) return false;
  QByteArray bytes = QByteArray::fromBase64(QByteArray(value.data() + at + 7, qsizetype(value.size() - at - 7)));
  if (bytes.isEmpty() || IsGzip(std::string_view(bytes.constData(), std::size_t(bytes.size())))) return false;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  const QByteArray format = QImageReader::imageFormat(&buffer);
  return !format.isEmpty() && !format.startsWith("svg");
}

// Whether a text names another file through url(...) or @import: only references into the drawing
// itself ("#id") stay.
bool NamesOtherFiles(std::string_view text) {
  const std::string lower = Lower(text);
  if (lower.find("@import") != std::string::npos) return true;
  for (std::size_t at = lower.find("url("); at != std::string::npos; at = lower.find("url(", at + 4)) {
    std::string_view target = TrimmedStart(std::string_view(lower).substr(at + 4));
    if (!target.empty() && (target.front() == '"' || target.front() == '\'')) target.remove_prefix(1);
    if (target.empty() || target.front() != '#') return true;
  }
  return false;
}

std::string_view Name(const xmlChar* name) { return name ? reinterpret_cast<const char*>(name) : ""; }

// The name after its last prefix, in lower case: where a prefix is not declared (or the drawing has no
// namespace at all) the parser keeps "xlink:href" whole, and the renderer still reads it as a reference.
std::string LocalName(const xmlChar* name) {
  std::string_view whole = Name(name);
  if (const std::size_t colon = whole.rfind(':'); colon != std::string_view::npos) whole.remove_prefix(colon + 1);
  return Lower(whole);
}

class TCleaner {
 public:
  explicit TCleaner(xmlDocPtr doc) : doc_(doc) {}
  bool Clean(xmlNodePtr first) {
    for (xmlNodePtr node = first; node && ok_;) {
      xmlNodePtr next = node->next;
      switch (node->type) {
        case XML_PI_NODE:  // a style sheet named by <?xml-stylesheet?>
          Drop(node);
          break;
        case XML_ENTITY_REF_NODE:
          ReplaceEntityReference(node);
          break;
        case XML_ELEMENT_NODE:
          CleanElement(node);
          break;
        default:
          break;
      }
      node = next;
    }
    return ok_;
  }

 private:
  void Drop(xmlNodePtr node) {
    xmlUnlinkNode(node);
    xmlFreeNode(node);
  }

  // The text an internal entity stands for; false for an external one or one whose text holds markup
  // or further references.
  bool EntityText(xmlNodePtr reference, std::string& text) {
    xmlEntityPtr entity = xmlGetDocEntity(doc_, reference->name);
    if (!entity || entity->etype != XML_INTERNAL_GENERAL_ENTITY || !entity->content) return false;
    const std::string_view content = Name(entity->content);
    if (content.find_first_of("<&") != std::string_view::npos) return false;
    entityBytes_ += content.size();
    if (entityBytes_ > kMostEntityBytes) {
      ok_ = false;
      return false;
    }
    text.assign(content);
    return true;
  }

  // The document goes without its DTD: a reference becomes the text it stands for, or goes.
  void ReplaceEntityReference(xmlNodePtr node) {
    std::string text;
    if (EntityText(node, text)) {
      xmlNodePtr replacement = xmlNewDocTextLen(doc_, reinterpret_cast<const xmlChar*>(text.data()), int(text.size()));
      xmlAddPrevSibling(node, replacement);
    }
    Drop(node);
  }

  // The attribute's value with entity references replaced; false when one cannot be.
  bool AttributeValue(xmlAttrPtr attribute, std::string& value) {
    value.clear();
    for (xmlNodePtr part = attribute->children; part; part = part->next) {
      if (part->type == XML_TEXT_NODE) {
        value += Name(part->content);
      } else if (part->type == XML_ENTITY_REF_NODE) {
        std::string text;
        if (!EntityText(part, text)) return false;
        value += text;
      } else {
        return false;
      }
    }
    return true;
  }

  void CleanElement(xmlNodePtr element) {
    const std::string name = LocalName(element->name);
    // A style sheet that imports another, or takes a font or picture from a file, goes whole.
    if (name == "style") {
      xmlChar* content = xmlNodeGetContent(element);
      const bool foreign = content && NamesOtherFiles(Name(content));
      xmlFree(content);
      if (foreign) {
        Drop(element);
        return;
      }
    }
    for (xmlAttrPtr attribute = element->properties; attribute && ok_;) {
      xmlAttrPtr next = attribute->next;
      std::string value;
      bool keep = AttributeValue(attribute, value);
      const std::string local = LocalName(attribute->name);
      if (keep && (local == "href" || local == "src")) {
        // A reference into the drawing stays, except on a picture, whose renderer would take it for a
        // file name; a picture keeps only a raster picture held in the drawing.
        keep = name == "image" ? IsHeldRasterPicture(value) : !value.empty() && value.front() == '#';
      } else if (keep && local == "base") {
        keep = false;  // xml:base
      } else if (keep) {
        keep = !NamesOtherFiles(value);
      }
      if (!keep) {
        xmlRemoveProp(attribute);
      } else if (attribute->children && (attribute->children->next || attribute->children->type != XML_TEXT_NODE)) {
        // Held as text from now on: the entities it used go with the DTD.
        xmlFreeNodeList(attribute->children);
        attribute->children = attribute->last = nullptr;
        xmlAddChild(reinterpret_cast<xmlNodePtr>(attribute),
                    xmlNewDocTextLen(doc_, reinterpret_cast<const xmlChar*>(value.data()), int(value.size())));
      }
      attribute = next;
    }
    if (ok_) Clean(element->children);
  }

  xmlDocPtr doc_;
  std::size_t entityBytes_ = 0;
  bool ok_ = true;
};

}  // namespace

bool SvgWithoutOutsideReferences(std::string_view svg, std::string& drawn) {
  drawn.clear();
  std::string inflated;
  if (IsGzip(svg)) {
    if (!Inflate(svg, inflated)) return false;
    svg = inflated;
  }
  if (svg.size() > 0x7FFFFFFF) return false;
  std::string refusal;
  if (!XmlAttributesWithinBound(svg, TXmlMarkup::DeclaredXml, refusal)) return false;
  // No network, no DTD loaded, no entity replaced by the parser (the cleaning replaces the internal ones).
  xmlDocPtr doc = xmlReadMemory(svg.data(), int(svg.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return false;
  bool ok = TCleaner(doc).Clean(doc->children);
  // What the DTD declares (entities above all) is not handed on.
  for (xmlDtdPtr* dtd : {&doc->intSubset, &doc->extSubset}) {
    if (!*dtd) continue;
    xmlDtdPtr subset = *dtd;
    xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(subset));
    *dtd = nullptr;
    xmlFreeDtd(subset);
  }
  if (ok) {
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &text, &size, "UTF-8");
    ok = text != nullptr;
    if (text) drawn.assign(reinterpret_cast<const char*>(text), std::size_t(size));
    xmlFree(text);
  }
  xmlFreeDoc(doc);
  return ok;
}

// ---- TPictureReader ----

TPictureReader::TPictureReader(const std::string& path) {
  const int fd = FileOpen(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    device_ = std::make_unique<QBuffer>();
    Restart();
    return;
  }
  auto file = std::make_unique<QFile>();
  if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    error_ = EIO;
    device_ = std::make_unique<QBuffer>();
    Restart();
    return;
  }
  Take(std::move(file), QFileInfo(QString::fromStdString(path)).suffix().toLower().toLatin1());
}

TPictureReader::TPictureReader(const QByteArray& bytes) {
  auto buffer = std::make_unique<QBuffer>();
  buffer->setData(bytes);
  buffer->open(QIODevice::ReadOnly);
  Take(std::move(buffer), QByteArray());
}

void TPictureReader::Take(std::unique_ptr<QIODevice> file, const QByteArray& suffix) {
  // The content decides; the name only where the content tells nothing (a format without a signature).
  const QByteArray detected = QImageReader::imageFormat(file.get());
  byContent_ = !detected.isEmpty();
  scalable_ = detected.startsWith("svg") || (detected.isEmpty() && suffix.startsWith("svg"));
  if (!scalable_) {
    format_ = detected.isEmpty() ? suffix : detected;
    device_ = std::move(file);
    Restart();
    return;
  }
  // A drawing is read no further than an inflated one may grow: a larger one is no picture to show.
  const QByteArray bytes =
      file->size() > qint64(kMostInflatedBytes) ? QByteArray() : file->read(qint64(kMostInflatedBytes) + 1);
  std::string drawn;
  auto buffer = std::make_unique<QBuffer>();
  if (std::size_t(bytes.size()) <= kMostInflatedBytes &&
      SvgWithoutOutsideReferences(std::string_view(bytes.constData(), std::size_t(bytes.size())), drawn))
    buffer->setData(drawn.data(), qsizetype(drawn.size()));
  format_ = "svg";
  device_ = std::move(buffer);
  Restart();
}

TPictureReader::~TPictureReader() = default;

void TPictureReader::Restart() {
  if (!device_->isOpen()) device_->open(QIODevice::ReadOnly);
  device_->seek(0);
  reader_.setDevice(device_.get());
  reader_.setFormat(format_);
  // The format decided here is the only one tried: the drawing reader never gets a file unasked.
  reader_.setAutoDetectImageFormat(false);
  reader_.setDecideFormatFromContent(false);
  reader_.setAutoTransform(true);
  reader_.setClipRect(QRect());
  reader_.setScaledSize(QSize());
  reader_.setScaledClipRect(QRect());
}

bool IsPictureFile(const std::string& path) {
  TPictureReader picture(path);
  return picture.Error() == 0 && picture.FormatByContent() && picture.Reader().size().isValid();
}

QImage ReadPictureFile(const std::string& path) {
  TPictureReader picture(path);
  return picture.Reader().read();
}

QImage ReadPictureData(const QByteArray& bytes) {
  TPictureReader picture(bytes);
  return picture.Reader().read();
}
