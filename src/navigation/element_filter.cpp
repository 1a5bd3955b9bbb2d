/*
 * Tests an element's learning data against ranges, and keeps such ranges as named sections of the
 * collection's "filter.ini". BrowserFilter and LeechFilter are shared program-wide: they start
 * from built-in defaults, ReadFilter lays a section over the record it is handed, and
 * ElementMatchesFilter only reads one. Factors are written as whole thousandths and divided again
 * on reading, so the scales in WriteFilter and ReadFilter must stay equal. Errors in reading,
 * matching, writing and erasing end in a message, while listing the names answers an error with an
 * empty list.
 */
#include "navigation/element_filter.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "collection/database.h"
#include "collection/priority_queue.h"
#include "foundation/messages.h"
#include "foundation/rounding.h"
#include "platform/ini.h"

TElementFilterRecord BrowserFilter;
TElementFilterRecord LeechFilter;

// Both records are reset whole first, so nothing read from an earlier collection survives. The
// leech filter then asks for 5 to 100 lapses and an interval of 0 to 60, because UseInt is already
// on in the record's own defaults. Its priority and A-factor limits have no effect until
// UsePriority and UseAF are turned on.
void SetDefaultFilterRanges() {
  BrowserFilter = TElementFilterRecord{};
  TElementFilterRecord& l = LeechFilter;
  l = TElementFilterRecord{};
  l.PriorityMax = 50;
  l.LapMin = 5;
  l.IntMin = 0;
  l.IntMax = 60;
  l.AFMax = 5.0;
  l.Types = 0b010;
  l.UseLap = true;
}

namespace {

// Defaults that hold before the first collection is read.
const bool defaultsSet = (SetDefaultFilterRanges(), true);

// The limit is checked on the value read, so a 300 under "FIMax" throws; ReadFilter then reports
// the section and reads no further keys. The current value doubles as the default and has to lie
// within the limit too.
std::int32_t Bounded(const TIniFile& ini, const std::string& section, const char* key, std::int32_t current,
                     std::int32_t max) {
  const int v = ini.ReadInteger(section, key, current);
  if (v < 0 || v > max) throw std::range_error(std::string(key) + " out of range");
  return v;
}

// The field takes the key's number / scale; a missing key (or one holding no number) leaves it exactly as it
// was, not rounded through a default of the key's own precision.
void ReadScaled(const TIniFile& ini, const std::string& section, const char* key, double& field, double scale) {
  // A present key gives the same number in both reads, while a missing one gives the two defaults,
  // 0 and 1, which differ. An "AFMax" of 5000 with scale 1000 thus sets 5.0.
  const int a = ini.ReadInteger(section, key, 0), b = ini.ReadInteger(section, key, 1);
  if (a == b) field = a / scale;
}

}  // namespace

void ReadFilter(TElementFilterRecord& f, const std::string& name) {
  (void)defaultsSet;
  try {
    // Read while the collection opens (its settings), so the base path decides, not IsOpen.
    if (!CollectionExists() || TheCollection().BasePath.empty()) return;
    const TIniFile ini(TheCollection().CollectionFile("\\filter.ini"));
    const std::string& s = name;
    f.PriorityMax = ini.ReadFloat(s, "PriorityMax", f.PriorityMax);
    f.PriorityMin = ini.ReadFloat(s, "PriorityMin", f.PriorityMin);
    f.RepMax = ini.ReadInteger(s, "RepMax", f.RepMax);
    f.RepMin = ini.ReadInteger(s, "RepMin", f.RepMin);
    f.LapMax = ini.ReadInteger(s, "LapMax", f.LapMax);
    f.LapMin = ini.ReadInteger(s, "LapMin", f.LapMin);
    f.LastRepMax = ini.ReadInteger(s, "LastRepMax", f.LastRepMax);
    f.LastRepMin = ini.ReadInteger(s, "LastRepMin", f.LastRepMin);
    f.NextRepMax = Bounded(ini, s, "NextRepMax", f.NextRepMax, 65535);
    f.NextRepMin = Bounded(ini, s, "NextRepMin", f.NextRepMin, 65535);
    f.IntMax = Bounded(ini, s, "IntMax", f.IntMax, 65535);
    f.IntMin = Bounded(ini, s, "IntMin", f.IntMin, 65535);
    ReadScaled(ini, s, "OrdMin", f.OrdMin, 1);
    ReadScaled(ini, s, "OrdMax", f.OrdMax, 1);
    ReadScaled(ini, s, "AFMax", f.AFMax, 1000);
    ReadScaled(ini, s, "AFMin", f.AFMin, 1000);
    ReadScaled(ini, s, "UFMax", f.UFMax, 1000);
    ReadScaled(ini, s, "UFMin", f.UFMin, 1000);
    f.FIMax = Bounded(ini, s, "FIMax", f.FIMax, 255);
    f.FIMin = Bounded(ini, s, "FIMin", f.FIMin, 255);
    f.PostMax = Bounded(ini, s, "PostMax", f.PostMax, 255);
    f.PostMin = Bounded(ini, s, "PostMin", f.PostMin, 255);
    // The limit of 255 keeps the narrowing to one byte from losing bits of the mask.
    f.Types = std::uint8_t(Bounded(ini, s, "Types", f.Types, 255));
    f.Statuses = std::uint8_t(Bounded(ini, s, "Statuses", f.Statuses, 255));
    f.UsePriority = ini.ReadBool(s, "UsePriority", f.UsePriority);
    f.UseRep = ini.ReadBool(s, "UseRep", f.UseRep);
    f.UseLap = ini.ReadBool(s, "UseLap", f.UseLap);
    f.UseInt = ini.ReadBool(s, "UseInt", f.UseInt);
    f.UseLastRep = ini.ReadBool(s, "UseLastRep", f.UseLastRep);
    f.UseNextRep = ini.ReadBool(s, "UseNextRep", f.UseNextRep);
    f.UseAF = ini.ReadBool(s, "UseAF", f.UseAF);
    f.UseUF = ini.ReadBool(s, "UseUF", f.UseUF);
    f.UseFI = ini.ReadBool(s, "UseFI", f.UseFI);
    f.UsePost = ini.ReadBool(s, "UsePost", f.UsePost);
    f.UseOrd = ini.ReadBool(s, "UseOrd", f.UseOrd);
  } catch (const std::exception&) {
    ShowError("Cannot read filter from \"" + name + "\"");
  }
}

// The result starts as true and each failed test can only lower it, so the order of the tests does
// not matter. With LapMin 5, an element with 4 lapses fails the plain test but passes the lapse
// test when loose is set, as it then counts 5.
bool ElementMatchesFilter(std::int32_t n, const TElementInfo& record, const TElementFilterRecord& f, bool loose) {
  bool result = true;
  try {
    // Works on a copy, so the supposed lapse never reaches the caller's record.
    TElementInfo r = record;
    if (loose) {
      // One more lapse than the byte holds is a range error, not a count back at 0.
      if (r.Lapses == 255) throw std::out_of_range("Range check error");
      r.Lapses = std::uint8_t(r.Lapses + 1);
      // The supposed lapse also shortens the interval to 1, which moves the next repetition: last
      // repetition 1200 with interval 30 is tested as 1201 instead of 1230.
      r.Interval = 1;
    }
    const double priority = GetPriority(n);
    // Both ends of a range belong to it, and a range whose use flag is off is not tested at all.
    auto within = [&](bool use, double v, double lo, double hi) {
      if (use && (v < lo || v > hi)) result = false;
    };
    within(f.UsePriority, priority, f.PriorityMin, f.PriorityMax);
    within(f.UseRep, r.Repetitions, f.RepMin, f.RepMax);
    within(f.UseLap, r.Lapses, f.LapMin, f.LapMax);
    within(f.UseLastRep, r.LastRepetition, f.LastRepMin, f.LastRepMax);
    within(f.UseNextRep, double(r.LastRepetition) + r.Interval, f.NextRepMin, f.NextRepMax);
    within(f.UseInt, r.Interval, f.IntMin, f.IntMax);
    within(f.UseOrd, r.Ordinal, f.OrdMin, f.OrdMax);
    // The margin absorbs rounding in the limits and is smaller than one stored step of 0.001: with
    // AFMin 1.2, a stored 1200 passes and 1199 still fails.
    within(f.UseAF, r.AFactor / 1000.0, f.AFMin - 0.0001, f.AFMax + 0.0001);
    within(f.UseUF, r.UFactor / 1000.0, f.UFMin, f.UFMax);
    // A forgetting index of 0 means that the element has none of its own, so the collection's
    // default is tested, or 10 when no collection is open.
    const int fi = r.ForgettingIndex != 0 ? r.ForgettingIndex
                                          : (CollectionIsOpen() ? TheCollection().Header.DefaultForgettingIndex : 10);
    within(f.UseFI, fi, f.FIMin, f.FIMax);
    within(f.UsePost, r.Postpones, f.PostMin, f.PostMax);
    const unsigned type = unsigned(r.Type), status = unsigned(r.Status);
    // Types and statuses have no use flag and are tested for every element. The check against 7
    // comes first because the masks hold eight bits; a mask of 0b010 admits number 1 alone.
    if (type > 7 || !(f.Types & (1u << type))) result = false;
    if (status > 7 || !(f.Statuses & (1u << status))) result = false;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot qualify filtered item", &e);
  }
  return result;
}

namespace {
std::string FilterFile() {
  const TDatabase& db = TheCollection();
  // Throwing lets each caller answer in its own way: WriteFilter and EraseFilter show a message,
  // FilterNames returns no names.
  if (db.BasePath.empty()) throw std::runtime_error("No collection is open");
  return db.CollectionFile("\\filter.ini");
}
}  // namespace

void WriteFilter(const TElementFilterRecord& f, const std::string& s) {
  // Declared outside the try so that the message can name the file; it is still empty when
  // FilterFile itself threw.
  std::string path;
  try {
    path = FilterFile();
    TIniFile ini(path);
    ini.BeginUpdate();
    ini.WriteFloat(s, "PriorityMax", f.PriorityMax);
    ini.WriteFloat(s, "PriorityMin", f.PriorityMin);
    ini.WriteInteger(s, "RepMax", f.RepMax);
    ini.WriteInteger(s, "RepMin", f.RepMin);
    ini.WriteInteger(s, "LapMax", f.LapMax);
    ini.WriteInteger(s, "LapMin", f.LapMin);
    ini.WriteInteger(s, "LastRepMax", f.LastRepMax);
    ini.WriteInteger(s, "LastRepMin", f.LastRepMin);
    ini.WriteInteger(s, "NextRepMax", f.NextRepMax);
    ini.WriteInteger(s, "NextRepMin", f.NextRepMin);
    ini.WriteInteger(s, "IntMax", f.IntMax);
    ini.WriteInteger(s, "IntMin", f.IntMin);
    // Ordinal limits are kept as whole numbers, so a fraction is lost between writing and reading.
    ini.WriteInteger(s, "OrdMin", RoundNearest(f.OrdMin));
    ini.WriteInteger(s, "OrdMax", RoundNearest(f.OrdMax));
    // An A-factor limit of 1.2 is written as 1200; anything finer than a thousandth is rounded
    // away.
    ini.WriteInteger(s, "AFMax", RoundNearest(f.AFMax * 1000));
    ini.WriteInteger(s, "AFMin", RoundNearest(f.AFMin * 1000));
    ini.WriteInteger(s, "UFMax", RoundNearest(f.UFMax * 1000));
    ini.WriteInteger(s, "UFMin", RoundNearest(f.UFMin * 1000));
    ini.WriteInteger(s, "FIMax", f.FIMax);
    ini.WriteInteger(s, "FIMin", f.FIMin);
    ini.WriteInteger(s, "PostMax", f.PostMax);
    ini.WriteInteger(s, "PostMin", f.PostMin);
    ini.WriteInteger(s, "Types", f.Types);
    ini.WriteInteger(s, "Statuses", f.Statuses);
    ini.WriteBool(s, "UsePriority", f.UsePriority);
    ini.WriteBool(s, "UseRep", f.UseRep);
    ini.WriteBool(s, "UseLap", f.UseLap);
    ini.WriteBool(s, "UseInt", f.UseInt);
    ini.WriteBool(s, "UseLastRep", f.UseLastRep);
    ini.WriteBool(s, "UseNextRep", f.UseNextRep);
    ini.WriteBool(s, "UseAF", f.UseAF);
    ini.WriteBool(s, "UseUF", f.UseUF);
    ini.WriteBool(s, "UseFI", f.UseFI);
    ini.WriteBool(s, "UsePost", f.UsePost);
    ini.WriteBool(s, "UseOrd", f.UseOrd);
    ini.EndUpdate();
  } catch (const std::exception&) {
    ShowError("Cannot save filter data in \"" + path + "\"");
  }
}

std::vector<std::string> FilterNames() {
  try {
    return TIniFile(FilterFile()).ReadSections();
  } catch (const std::exception&) {
    return {};
  }
}

void EraseFilter(const std::string& name) {
  try {
    TIniFile ini(FilterFile());
    ini.EraseSection(name);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot delete filter \"" + name + "\"", &e);
  }
}
