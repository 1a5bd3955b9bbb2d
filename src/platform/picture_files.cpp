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
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

// The drawing work a drawing may ask for beyond drawing each of its elements once, in weighted commands
// (see TDrawingWork): far above what real drawings repeat, while one path drawn thousands of times by
// <use> or as a font's glyph goes over it. What the file spells out itself is bounded by its size.
constexpr std::uint64_t kMostDrawingWork = 2000000;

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

// What drawing a cleaned document costs, in one pass linear in the document: a path weighs its commands
// and numbers, a polyline or polygon its numbers, a text's character the glyph its font draws for it
// (1 without one), every other element 1; a <use> weighs what it names, weighed once per name. The
// drawing is within bound when that is at most kMostDrawingWork more than its elements drawn once.
class TDrawingWork {
 public:
  explicit TDrawingWork(xmlDocPtr doc) : root_(xmlDocGetRootElement(doc)) { Index(root_); }
  bool WithinBound() {
    if (!root_) return true;
    limit_ = Plain(root_) + kMostDrawingWork;
    return Weigh(root_) <= limit_;
  }

 private:
  std::uint64_t Sum(std::uint64_t a, std::uint64_t b) const { return std::min(a + b, limit_ + 1); }

  // The document drawn as it stands: each element once, a <use> as itself, text without glyphs.
  std::uint64_t Plain(xmlNodePtr node) {
    std::uint64_t weight = 0;
    for (; node; node = node->next) {
      if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
        weight += TextWeight(node, false);
      else if (node->type == XML_ELEMENT_NODE)
        weight += OwnWeight(node) + Plain(node->children);
    }
    return weight;
  }

  static std::string Attribute(xmlNodePtr element, const char* wanted) {
    for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
      if (LocalName(attribute->name) != wanted) continue;
      std::string value;
      for (xmlNodePtr part = attribute->children; part; part = part->next)
        if (part->type == XML_TEXT_NODE) value += Name(part->content);
      return value;
    }
    return {};
  }

  // Command letters and numbers: a path's segments, implicit ones included.
  static std::uint64_t Commands(std::string_view data) {
    std::uint64_t count = 0;
    for (std::size_t at = 0; at < data.size();) {
      const char c = data[at];
      if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+') {
        ++count;
        if (c == '-' || c == '+') ++at;
        while (at < data.size() && std::isdigit(static_cast<unsigned char>(data[at]))) ++at;
        if (at < data.size() && data[at] == '.') ++at;
        while (at < data.size() && std::isdigit(static_cast<unsigned char>(data[at]))) ++at;
        if (at + 1 < data.size() && (data[at] == 'e' || data[at] == 'E') &&
            (std::isdigit(static_cast<unsigned char>(data[at + 1])) || data[at + 1] == '-' || data[at + 1] == '+'))
          at += 2;
        while (at < data.size() && std::isdigit(static_cast<unsigned char>(data[at]))) ++at;
        continue;
      }
      if (std::isalpha(static_cast<unsigned char>(c))) ++count;
      ++at;
    }
    return count;
  }

  // The first character of a UTF-8 text from `at`, moving past it.
  static char32_t NextCharacter(std::string_view text, std::size_t& at) {
    const unsigned char lead = static_cast<unsigned char>(text[at++]);
    const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t c = more ? lead & (0x3F >> more) : lead;
    for (int k = 0; k < more && at < text.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
    return c;
  }

  // Ids and the glyphs of drawing fonts, before anything is weighed: a <use> may name what follows it.
  void Index(xmlNodePtr first) {
    for (xmlNodePtr node = first; node; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      if (std::string id = Attribute(node, "id"); !id.empty()) named_[id].push_back(node);
      const std::string name = LocalName(node->name);
      if (name == "glyph" || name == "missing-glyph") {
        std::string unicode = Attribute(node, "unicode");
        std::size_t at = 0;
        const char32_t c = name == "glyph" && !unicode.empty() ? NextCharacter(unicode, at) : 0;
        std::uint64_t& weight = glyphs_[c];
        weight = std::max(weight, std::max<std::uint64_t>(1, Commands(Attribute(node, "d"))));
      }
      Index(node->children);
    }
  }

  // Text weighs only where it is drawn: in a text, or in what a text holds.
  std::uint64_t TextWeight(xmlNodePtr node, bool glyphs) {
    xmlNodePtr parent = node->parent;
    for (; parent && parent->type == XML_ELEMENT_NODE; parent = parent->parent) {
      const std::string name = LocalName(parent->name);
      if (name == "text" || name == "textarea") break;
      if (name != "tspan" && name != "a" && name != "tbreak") return 0;
    }
    if (!parent || parent->type != XML_ELEMENT_NODE) return 0;
    const std::string_view text = Name(node->content);
    if (!glyphs || glyphs_.empty()) return text.size();
    const auto missing = glyphs_.find(0);
    std::uint64_t weight = 0;
    for (std::size_t at = 0; at < text.size() && weight <= limit_;) {
      const auto glyph = glyphs_.find(NextCharacter(text, at));
      weight = Sum(weight, glyph != glyphs_.end() ? glyph->second : missing != glyphs_.end() ? missing->second : 1);
    }
    return weight;
  }

  std::uint64_t OwnWeight(xmlNodePtr node) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) return TextWeight(node, true);
    if (node->type != XML_ELEMENT_NODE) return 0;
    const std::string name = LocalName(node->name);
    if (name == "path") return std::max<std::uint64_t>(1, Commands(Attribute(node, "d")));
    if (name == "polyline" || name == "polygon") return std::max<std::uint64_t>(1, Commands(Attribute(node, "points")));
    return 1;
  }

  // The id a <use> names (the cleaning left it only references into the drawing).
  static std::string UsedId(xmlNodePtr node) {
    if (node->type != XML_ELEMENT_NODE || LocalName(node->name) != "use") return {};
    const std::string href = Attribute(node, "href");
    return href.size() > 1 && href.front() == '#' ? href.substr(1) : std::string();
  }

  // Without recursion along <use> chains, which a drawing may make as long as it likes. An element with
  // an id is weighed once; a <use> inside what it names (a loop, which the renderer refuses) weighs 1.
  struct Frame {
    xmlNodePtr node;              // null for a name a <use> gave
    xmlNodePtr child;             // the next child to weigh
    std::uint64_t weight;
    std::string id;               // the name, in a name's frame
    std::size_t target = 0;       // the next element carrying it
    bool started = false;
  };
  std::uint64_t Weigh(xmlNodePtr root) {
    std::vector<Frame> stack;
    std::uint64_t result = 0;
    auto give = [&](std::uint64_t weight) {
      if (stack.empty())
        result = weight;
      else if (!stack.back().node)  // a name weighs as the heaviest element carrying it
        stack.back().weight = std::max(stack.back().weight, weight);
      else
        stack.back().weight = Sum(stack.back().weight, weight);
    };
    auto enter = [&](xmlNodePtr node) {
      if (const auto known = weighedElements_.find(node); known != weighedElements_.end())
        give(known->second);
      else
        stack.push_back({node, node->children, OwnWeight(node), {}, 0, false});
    };
    enter(root);
    while (!stack.empty()) {
      // Weights only add up towards the total: one over the bound is enough.
      if (stack.back().weight > limit_) return limit_ + 1;
      if (!stack.back().node) {
        Frame& name = stack.back();
        const std::vector<xmlNodePtr>& nodes = named_[name.id];
        if (name.target < nodes.size()) {
          enter(nodes[name.target++]);
          continue;
        }
        const std::uint64_t weight = name.weight;
        weighedNames_[name.id] = weight;
        stack.pop_back();
        give(weight);
        continue;
      }
      if (!stack.back().started) {
        stack.back().started = true;
        if (std::string id = UsedId(stack.back().node); !id.empty() && named_.count(id)) {
          if (const auto known = weighedNames_.find(id); known != weighedNames_.end()) {
            give(known->second);
          } else if (open_.insert(id).second) {
            stack.push_back({nullptr, nullptr, 0, id, 0, true});
            continue;
          }
        }
      }
      Frame& top = stack.back();
      if (top.child) {
        xmlNodePtr child = top.child;
        top.child = child->next;
        enter(child);
        continue;
      }
      const std::uint64_t weight = top.weight;
      if (top.node->type == XML_ELEMENT_NODE && top.node->properties && !Attribute(top.node, "id").empty())
        weighedElements_[top.node] = weight;
      stack.pop_back();
      give(weight);
    }
    return result;
  }

  std::unordered_map<std::string, std::vector<xmlNodePtr>> named_;
  std::unordered_map<std::string, std::uint64_t> weighedNames_;
  std::unordered_map<xmlNodePtr, std::uint64_t> weighedElements_;
  std::unordered_set<std::string> open_;
  std::unordered_map<char32_t, std::uint64_t> glyphs_;
  xmlNodePtr root_;
  std::uint64_t limit_ = kMostDrawingWork;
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
  // A drawing that asks for more drawing work than any real one is not drawn at all.
  if (ok) ok = TDrawingWork(doc).WithinBound();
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

QImage ReadPictureFile(const std::string& path) {
  TPictureReader picture(path);
  return picture.Reader().read();
}

QImage ReadPictureData(const QByteArray& bytes) {
  TPictureReader picture(bytes);
  return picture.Reader().read();
}
