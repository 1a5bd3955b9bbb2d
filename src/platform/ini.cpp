/*
 * Keeps the lines of an INI file in memory, answers lookups from them and writes the whole text
 * back after a change. A read goes through Refresh, which compares stamp_ with the file and calls
 * Load and Parse only when something moved, then looks names up in folded indexes that hold
 * positions in the vectors. A write also refreshes first, edits the lines and ends in Changed,
 * which calls Flush unless an update is open. While dirty_ is set the memory is the truth and no
 * reload happens. A generation count per path, shared under a mutex, tells the objects of this
 * process about each other's writes.
 */
#include "platform/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/file_calls.h"
#include "platform/name_changes.h"
#include "platform/paths.h"

namespace {

// Strips blanks and tabs only, so a carriage return must already be gone. The result points into
// the caller's text and must not outlive it.
std::string_view Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

std::string Fold(std::string_view s) { return UpperCaseAscii(Trim(s)); }

// Writes by the objects of this process, per file: a second object on the same path reloads after them
// even when the file system's time stamp did not move.
std::mutex generationMutex;
// The map is returned by reference, so generationMutex must be held for as long as the result is
// used.
std::map<std::string, std::uint64_t>& Generations() {
  static std::map<std::string, std::uint64_t> generations;
  return generations;
}

// Looks up without inserting: a path nobody has written yet counts as 0 and takes no entry.
std::uint64_t Generation(const std::string& key) {
  std::lock_guard lock(generationMutex);
  auto it = Generations().find(key);
  return it == Generations().end() ? 0 : it->second;
}

std::uint64_t BumpGeneration(const std::string& key) {
  std::lock_guard lock(generationMutex);
  return ++Generations()[key];
}

// The classic integer reading: optional sign, then decimal digits, or hex after "$" / "0x".
bool ParseInteger(std::string_view s, int& result) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16, ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16, i += 2;
  }
  // A bare sign, "$" or "0x" ends up here, as does the empty string that ReadInteger passes for a
  // missing key, which is how the caller's default gets used.
  if (i >= s.size()) return false;
  std::uint64_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * base + d;
    // Checked after each digit, so v is at most 32 bits before the next multiplication and the
    // 64-bit arithmetic cannot overflow, however long the input is.
    if (v > 0xFFFFFFFFull) return false;
  }
  std::int64_t signedValue;
  if (base == 16) {
    // Hex digits are a 32-bit pattern: "$FFFFFFFF" becomes -1 and "$7FFFFFFF" stays 2147483647.
    // Decimal input is range-checked instead.
    signedValue = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  } else {
    signedValue = static_cast<std::int64_t>(v);
    // The negative side reaches one further: "-2147483648" is accepted while "2147483648" is
    // refused.
    if (signedValue > (negative ? 2147483648LL : 2147483647LL)) return false;
  }
  result = static_cast<int>(negative ? -signedValue : signedValue);
  return true;
}

bool ParseFloat(std::string_view s, double& result) {
  std::string t(s);
  // A comma counts as the decimal separator only when there is no point: "1,5" gives 1.5, but
  // "1,234.5" keeps its comma and is refused below.
  if (t.find('.') == std::string::npos)
    for (char& c : t)
      if (c == ',') c = '.';
  const char* first = t.data();
  const char* last = t.data() + t.size();
  // std::from_chars takes a minus sign but no plus sign, so the plus is stepped over here.
  if (first != last && *first == '+') ++first;
  if (first == last || *first == '+') return false;
  double v;
  const auto [ptr, ec] = std::from_chars(first, last, v);
  // The whole text must be used up: "1.5kg" stops at the "k" and gives the default rather than
  // 1.5.
  if (ec != std::errc() || ptr != last) return false;
  result = v;
  return true;
}

// Shortest digits that read back exactly; fixed notation for exponents -5..14, else "1.7E38".
std::string FormatFloat(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  // Negative zero compares equal to zero too, so it is written without its sign.
  if (v == 0) return "0";
  char buf[64];
  // to_chars without a precision gives the fewest digits that read back to the same value and
  // ignores the locale. The rest only moves the point: 123450 arrives as "1.2345e+05", giving
  // digits "12345" and exp 5.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string sci(buf, r.ptr);  // "-1.2345e+05"
  const size_t e = sci.find('e');
  std::string mant = sci.substr(0, e);
  const int exp = std::stoi(sci.substr(e + 1));
  std::string sign;
  if (mant[0] == '-') sign = "-", mant.erase(0, 1);
  std::string digits;
  for (char c : mant)
    if (c != '.') digits += c;
  if (exp < -5 || exp >= 15) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    return out + "E" + std::to_string(exp);
  }
  std::string out;
  if (exp < 0) {
    // For 0.00012 the digits are "12" and exp is -4, so three zeros go in after the point.
    out = "0." + std::string(size_t(-exp - 1), '0') + digits;
  } else if (size_t(exp) + 1 >= digits.size()) {
    // All digits stand before the point: "12345" with exp 5 needs six places, so one zero is added
    // and 123450 comes out.
    out = digits + std::string(size_t(exp) + 1 - digits.size(), '0');
  } else {
    // For 1234.5 exp is 3, so four digits go before the point and "5" after it.
    out = digits.substr(0, size_t(exp) + 1) + "." + digits.substr(size_t(exp) + 1);
  }
  return sign + out;
}

}  // namespace

// Only the names are set here; the file is first read by the first call that refreshes. The key is
// made absolute and normalised without asking the disk, so "x.ini" and "a/../x.ini" share one
// generation, but a symbolic link and its target do not.
TIniFile::TIniFile(std::string fileName, bool readOnly) : fileName_(std::move(fileName)), readOnly_(readOnly) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(fileName_, ec);
  generationKey_ = ec ? fileName_ : abs.lexically_normal().string();
}

// An exception leaving a destructor would end the program, hence the catch. Changes still pending
// when the object has been switched to read-only are dropped.
TIniFile::~TIniFile() {
  if (!dirty_ || readOnly_) return;
  try {
    Flush();
  } catch (...) {
    // The owner had its chance to see the error at the write; nothing more can be done here.
  }
}

// ---- loading ----

TIniFile::Stamp TIniFile::CurrentStamp() const {
  // When stat fails the stamp keeps exists false and zeros, so a missing file compares equal to
  // the stamp Load left for a missing file and is not loaded again.
  Stamp s;
  struct stat st;
  if (::stat(fileName_.c_str(), &st) == 0) {
    s.exists = true;
    s.dev = st.st_dev, s.ino = st.st_ino, s.size = std::uint64_t(st.st_size);
    s.mtimeSec = st.st_mtim.tv_sec, s.mtimeNsec = st.st_mtim.tv_nsec;
  }
  s.generation = Generation(generationKey_);
  return s;
}

void TIniFile::Refresh() const {
  if (dirty_) return;  // unsaved changes win over the file
  if (loaded_ && checkInterval_ > 0) {
    // Within the interval only a write of this process (a new generation) makes the file worth a look;
    // values only this process writes need no look at any time.
    const std::uint64_t now = Clock().TickMs();
    // With an interval of 5000 and a last look at 10000, a read at 12000 returns here and one at
    // 15000 goes on to compare stamps.
    if (Generation(generationKey_) == stamp_.generation && (ownValues_ > 0 || now - lastCheck_ < checkInterval_))
      return;
    lastCheck_ = now;
  }
  if (loaded_) {
    const Stamp now = CurrentStamp();
    if (now == stamp_) return;
    // After its own write Flush knows size and time but not device and inode, so a plain
    // comparison would fail. If all the known parts agree, the full stamp is adopted without
    // reloading.
    if (!stamp_.identified && now.exists && now.size == stamp_.size && now.mtimeSec == stamp_.mtimeSec &&
        now.mtimeNsec == stamp_.mtimeNsec && now.generation == stamp_.generation) {
      stamp_ = now;  // the file this process wrote last
      return;
    }
  }
  Load();
}

void TIniFile::Load() const {
  loaded_ = true;
  if (checkInterval_ > 0) lastCheck_ = Clock().TickMs();
  loadFailed_ = false;
  loadError_.clear();
  std::string content;
  stamp_ = Stamp{};
  // Taken before the file is read: a write by another object that is counted during the read
  // leaves this number behind, and the next comparison reloads.
  stamp_.generation = Generation(generationKey_);
  mode_ = -1;
  // Opened without following a link, the name is known to be the file itself: its writes need no look.
  bool link = false;
  struct stat st;
  const int fd = FileOpenOwnName(fileName_, O_RDONLY | O_CLOEXEC, link, 0666, &st);
  if (fd < 0) {
    // A missing file, or a missing folder on its path, is an ordinary empty file that may be
    // created. Any other error sets loadFailed_, which makes Flush refuse to replace what could
    // not be read.
    if (errno != ENOENT && errno != ENOTDIR) {
      loadFailed_ = true;
      loadError_ = FileErrorText(errno);
      stamp_.exists = true;  // something is there: check again next time
    }
    Parse(content);
    return;
  }
  stamp_.exists = true;
  stamp_.dev = st.st_dev, stamp_.ino = st.st_ino, stamp_.size = std::uint64_t(st.st_size);
  stamp_.mtimeSec = st.st_mtim.tv_sec, stamp_.mtimeNsec = st.st_mtim.tv_nsec;
  if (!link) {
    mode_ = int(st.st_mode & 07777);
    modeSeen_ = NameChangeCount(fileName_);
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      content.append(buf, size_t(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      loadFailed_ = true;
      loadError_ = FileErrorText(errno);
      // A partly read file is not offered as if it were whole: its values would look like the
      // complete settings.
      content.clear();
      break;
    }
  }
  ::close(fd);
  Parse(content);
}

void TIniFile::Parse(const std::string& content) const {
  // Element 0 is created even for empty content. The rest relies on it: sections_.back() is valid
  // here and in GetOrAddSection, and the loops over named sections start at 1.
  sections_.assign(1, Section{});
  bom_ = content.compare(0, 3, "\xEF\xBB\xBF") == 0;
  const size_t start = bom_ ? 3 : 0;
  const size_t firstLf = content.find('\n', start);
  // The first line break decides the break for lines added later and for a last line that had
  // none.
  eol_ = (firstLf != std::string::npos && firstLf > start && content[firstLf - 1] == '\r') ? "\r\n" : "\n";
  for (size_t pos = start; pos < content.size();) {
    size_t end = content.find('\n', pos);
    if (end == std::string::npos) end = content.size();
    std::string_view raw(content.data() + pos, end - pos);
    // Each line is written back with the break it was read with: a line of mixed breaks keeps its bytes.
    std::string ending = end == content.size() ? "" : "\n";
    if (!raw.empty() && raw.back() == '\r') {
      raw.remove_suffix(1);
      if (!ending.empty()) ending = "\r\n";
    }
    pos = end + 1;
    const std::string_view t = Trim(raw);
    if (!t.empty() && t[0] == '[') {
      // The last bracket closes the name, so "[a]b]" is named "a]b", and "[Main] ; note" is named
      // "Main" with the note kept in header. Without a closing bracket the rest of the line is the
      // name.
      const size_t close = t.rfind(']');
      Section s;
      s.name = std::string(Trim(t.substr(1, (close == 0 || close == std::string_view::npos ? t.size() : close) - 1)));
      s.header = std::string(raw);
      s.headerEnding = ending;
      sections_.push_back(std::move(s));
      continue;
    }
    Line line;
    line.text = std::string(raw);
    line.ending = ending;
    const size_t eq = t.find('=');
    // The first equals sign splits the line, so "a=b=c" is key "a" with value "b=c". Comments and
    // lines with nothing before the sign stay as plain text only.
    if (!t.empty() && t[0] != ';' && eq != std::string_view::npos && !Trim(t.substr(0, eq)).empty()) {
      line.isKey = true;
      line.key = std::string(Trim(t.substr(0, eq)));
      line.value = std::string(Trim(t.substr(eq + 1)));
    }
    sections_.back().lines.push_back(std::move(line));
  }
  for (auto& s : sections_) Reindex(s);
  ReindexSections();
}

// Must run after lines are inserted or removed, since the index holds positions. emplace does not
// overwrite, which makes the first of several equal keys the one that counts.
void TIniFile::Reindex(Section& s) const {
  s.keys.clear();
  for (size_t i = 0; i < s.lines.size(); ++i)
    if (s.lines[i].isKey) s.keys.emplace(UpperCaseAscii(s.lines[i].key), i);
}

void TIniFile::ReindexSections() const {
  sectionIndex_.clear();
  for (size_t i = 1; i < sections_.size(); ++i) sectionIndex_.emplace(UpperCaseAscii(sections_[i].name), i);
}

const TIniFile::Section* TIniFile::FindSection(std::string_view section) const {
  auto it = sectionIndex_.find(Fold(section));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

// The pointer leads into sections_ and holds only until the next reload or change, so callers copy
// what they need at once.
const TIniFile::Line* TIniFile::FindKey(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  auto it = s->keys.find(Fold(key));
  return it == s->keys.end() ? nullptr : &s->lines[it->second];
}

// ---- reading ----

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  Refresh();
  const Line* line = FindKey(section, key);
  return line ? line->value : std::string(def);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  int v;
  return ParseInteger(ReadString(section, key, ""), v) ? v : def;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
  double v;
  return ParseFloat(ReadString(section, key, ""), v) ? v : def;
}

bool TIniFile::SectionExists(std::string_view section) const {
  Refresh();
  const Section* s = FindSection(section);
  return s && !s->keys.empty();
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  Refresh();
  return FindKey(section, key) != nullptr;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  Refresh();
  std::vector<std::string> result;
  // A line is listed only if the index points at it, which drops later duplicates. at() finds an
  // entry for each key line because Reindex entered them all.
  if (const Section* s = FindSection(section))
    for (size_t i = 0; i < s->lines.size(); ++i)
      if (s->lines[i].isKey && s->keys.at(UpperCaseAscii(s->lines[i].key)) == i) result.push_back(s->lines[i].key);
  return result;
}

std::vector<std::string> TIniFile::ReadSections() const {
  Refresh();
  std::vector<std::string> result;
  for (size_t i = 1; i < sections_.size(); ++i)
    if (sectionIndex_.at(UpperCaseAscii(sections_[i].name)) == i) result.push_back(sections_[i].name);
  return result;
}

std::vector<std::string> TIniFile::ReadSectionValues(std::string_view section) const {
  Refresh();
  std::vector<std::string> result;
  if (const Section* s = FindSection(section))
    for (size_t i = 0; i < s->lines.size(); ++i)
      if (s->lines[i].isKey && s->keys.at(UpperCaseAscii(s->lines[i].key)) == i)
        result.push_back(s->lines[i].key + "=" + s->lines[i].value);
  return result;
}

// ---- writing ----

TIniFile::Section& TIniFile::GetOrAddSection(std::string_view section) {
  if (auto it = sectionIndex_.find(Fold(section)); it != sectionIndex_.end()) return sections_[it->second];
  // A blank line between the last contents and the new section.
  Section& last = sections_.back();
  const bool fileEmpty = sections_.size() == 1 && last.lines.empty();
  // A section with a header but no lines also gets the blank line; a last line that is already
  // blank serves as the separator.
  if (!fileEmpty && (last.lines.empty() || !Trim(last.lines.back().text).empty())) last.lines.push_back(Line{});
  Section s;
  s.name = std::string(Trim(section));
  s.header = "[" + s.name + "]";
  // Growing the vector may move its elements, so the reference last, and any other Section
  // reference taken earlier, is no longer valid after this.
  sections_.push_back(std::move(s));
  sectionIndex_.emplace(UpperCaseAscii(sections_.back().name), sections_.size() - 1);
  return sections_.back();
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  if (readOnly_) return;
  Refresh();
  const size_t lineBreak = value.find_first_of("\r\n");
  if (lineBreak != std::string_view::npos) value = value.substr(0, lineBreak);
  const std::string_view name = Trim(key);
  // Tested before GetOrAddSection, so a refused key does not leave an empty section behind.
  if (name.empty()) return;  // "=value" would not read back as a key
  Section& s = GetOrAddSection(section);
  if (auto it = s.keys.find(UpperCaseAscii(name)); it != s.keys.end()) {
    Line& line = s.lines[it->second];
    const std::string text = line.key + "=" + std::string(value);
    // Compares the full line, not the value: "a = 1" is rewritten as "a=1", while an identical
    // line costs no write.
    if (line.text == text) return;  // already so in the file
    line.text = text;
    line.value = std::string(Trim(value));
  } else {
    Line line;
    line.isKey = true;
    line.key = std::string(name);
    line.value = std::string(Trim(value));
    line.text = line.key + "=" + std::string(value);
    // After the last key; in a section without keys, after the comments that follow its header.
    size_t at = 0;
    // With lines "a=1", "", "b=2", "" this gives 3: the new key follows "b=2" and the closing
    // blank line stays last, still separating the next section.
    for (size_t i = 0; i < s.lines.size(); ++i)
      if (s.lines[i].isKey) at = i + 1;
    if (s.keys.empty())
      while (at < s.lines.size() && !Trim(s.lines[at].text).empty()) ++at;
    s.lines.insert(s.lines.begin() + std::ptrdiff_t(at), std::move(line));
    Reindex(s);
  }
  Changed();
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, FormatFloat(value));
}

void TIniFile::EraseSection(std::string_view section) {
  if (readOnly_) return;
  Refresh();
  const std::string folded = Fold(section);
  bool erased = false;
  // Going backwards keeps the positions still to be visited unchanged by an erase. The unsigned
  // index stops at 0 because sections_ has at least its element 0.
  for (size_t i = sections_.size() - 1; i >= 1; --i)  // [0] is not a section
    if (UpperCaseAscii(sections_[i].name) == folded) {
      sections_.erase(sections_.begin() + std::ptrdiff_t(i));
      erased = true;
    }
  if (!erased) return;
  ReindexSections();
  Changed();
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  if (readOnly_) return;
  Refresh();
  auto it = sectionIndex_.find(Fold(section));
  if (it == sectionIndex_.end()) return;
  Section& s = sections_[it->second];
  const std::string folded = Fold(key);
  // Leaves before Changed when there is nothing to delete, so the file is not rewritten for
  // nothing.
  if (!s.keys.count(folded)) return;
  std::erase_if(s.lines, [&](const Line& l) { return l.isKey && UpperCaseAscii(l.key) == folded; });
  Reindex(s);
  Changed();
}

void TIniFile::Changed() {
  // Set before Flush, which may throw: the change then stays marked as pending and a later write
  // or UpdateFile tries again.
  dirty_ = true;
  if (updateCount_ == 0) Flush();
}

void TIniFile::EndUpdate() {
  if (updateCount_ == 0) return;
  // The count drops before the write, so the update is closed even when Flush throws. A surplus
  // EndUpdate has already returned above.
  if (--updateCount_ == 0 && dirty_ && !readOnly_) Flush();
}

// Does not look at updateCount_, so it writes even in the middle of an open update.
void TIniFile::UpdateFile() {
  if (readOnly_ || !dirty_) return;
  Flush();
}

std::string TIniFile::Serialize() const {
  std::string out;
  if (bom_) out = "\xEF\xBB\xBF";
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (i > 0) out += sections_[i].header + (sections_[i].headerEnding.empty() ? eol_ : sections_[i].headerEnding);
    for (const Line& l : sections_[i].lines) out += l.text + (l.ending.empty() ? eol_ : l.ending);
  }
  return out;
}

void TIniFile::Flush() {
  if (loadFailed_)
    throw std::runtime_error("Cannot write the file " + fileName_ + ": it exists but could not be read (" +
                             loadError_ + ")");
  TFileModified modified;
  std::uint64_t size = 0;
  {
    // Only this file's name changes: the handles kept on other files need not look.
    const TOwnNameChanges own;
    // The remembered permissions are passed on only if no name change was counted since they were
    // seen; otherwise -1 marks them unknown.
    const int known = mode_ >= 0 && modeSeen_ == NameChangeCount(fileName_) ? mode_ : -1;
    mode_ = -1;  // a failed write leaves them unknown
    const std::string content = Serialize();
    mode_ = WriteFileAtomically(fileName_, content, known, modified);
    size = content.size();
  }
  modeSeen_ = NameChangeCount(fileName_);
  dirty_ = false;
  // Counted only after the write succeeded, so others reload the new contents. The stamp below
  // must take its generation after this, or this object would mistake its own write for a foreign
  // one.
  BumpGeneration(generationKey_);
  // A negative nsec means the write gave no file time, so the stamp has to come from stat.
  if (modified.nsec < 0) {
    stamp_ = CurrentStamp();
    return;
  }
  // The file's time was given at the write: its stamp needs no look now.
  stamp_ = Stamp{};
  stamp_.exists = true;
  stamp_.size = size;
  stamp_.mtimeSec = modified.sec, stamp_.mtimeNsec = modified.nsec;
  stamp_.generation = Generation(generationKey_);
  stamp_.identified = false;
}
