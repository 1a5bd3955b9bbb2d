// Rebuilding the whole repetition history compactly: every element's corrected chain is copied into
// "\info\NewRepHist.dat" as one contiguous run, records no chain reaches are exported as strays, the new
// file replaces the old one and the element records get their new links.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>

#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/history.h"
#include "foundation/file_copy.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/progress_box.h"
#include "platform/paths.h"
#include "platform/records.h"
#include "platform/file_streams.h"

namespace fs = std::filesystem;

namespace {

std::string Caption(std::int32_t n) { return CollectionNeighbours().ElementCaption(n); }

std::int64_t FileSize(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : std::int64_t(size);
}

// Appends the history to the new file oldest first, each record pointing at the one written before it;
// gives the position of the newest (0 for an empty history).
// The new file is written from its start in order: the records are gathered and go out a megabyte at a
// time instead of one write each (a million memorized items have millions of repetitions).
class TContiguousHistoryWriter {
public:
  explicit TContiguousHistoryWriter(TRecordFile& file) : file_(file), records_(file.Count()) {}
  // Appends the chain oldest first, each record linked to the one before it; returns its newest record.
  std::int32_t AppendChain(const TElementHistory& history) {
    std::uint32_t previous = 0;
    for (THistoryRecord r : history) {
      r.Next = previous;
      const std::int64_t position = records_ + 1;
      if (position > std::numeric_limits<std::int32_t>::max()) throw std::overflow_error("Repetition history too large");
      pending_.resize(pending_.size() + kHistoryRecordSize);
      EncodeHistoryRecord(r, std::span<std::uint8_t, kHistoryRecordSize>(pending_.data() + pending_.size() - kHistoryRecordSize,
                                                                        kHistoryRecordSize));
      records_ = position;
      previous = std::uint32_t(position);
    }
    if (pending_.size() >= kChunk) Flush();
    return std::int32_t(previous);
  }
  void Flush() {
    if (pending_.empty()) return;
    const std::int64_t first = records_ - std::int64_t(pending_.size() / kHistoryRecordSize);
    file_.WriteAt(first * std::int64_t(kHistoryRecordSize), pending_.data(), pending_.size());
    pending_.clear();
  }

private:
  static constexpr std::size_t kChunk = std::size_t(1) << 20;
  TRecordFile& file_;
  std::int64_t records_;
  std::vector<std::uint8_t> pending_;
};

class TStrayExport {
public:
  TStrayExport(TDatabase& db, TProgressBox& box) : db_(db), box_(box) {}

  void Add(const THistoryRecord& r) {
    const std::int32_t element = std::int32_t(r.Element);
    const std::string caption = Caption(element);
    const std::string line = HistoryRecordToText(db_, r);
    box_.LogMessage("Stray repetition history record\r\n   " + caption + "\r\n   " + line, false);
    if (!out_.is_open()) {
      name_ = JoinReport();
      out_.open(name_, std::ios::binary | std::ios::trunc);
      if (!out_) throw std::runtime_error("Cannot create " + name_);
      Line("Repetition history backup");
      Line("Collection=" + db_.BasePath);
      Line("Date=" + FormatDateTime("dddddd, tt", Now()));
      Line(std::string(15, '=') + " Stray repetition positions " + std::string(20, '='));
    }
    Line("Stray " + caption);
    Line(line);
  }

  void Close() {
    if (!out_.is_open()) return;
    out_.close();
    box_.LogMessage("Storing stray repetition history records in: " + name_, false);
  }

private:
  std::string JoinReport() { return db_.ReportsFolder() + "/StrayRepetitions.txt"; }
  void Line(const std::string& s) {
    out_ << s << "\r\n";
    if (!out_) throw std::runtime_error("Cannot write to " + name_);
  }

  TDatabase& db_;
  TProgressBox& box_;
  TOutputFile out_;
  std::string name_;
};

std::string LinksJournalName(TDatabase& db) { return db.CollectionFile("\\info\\NewRepHist.lnk"); }

// The element records take the links of the new file (only those that differ), then the journal goes.
// held: the links the records hold now, when known (index e - 1 belongs to element e); a record whose
// link stays is not read.
void ApplyHistoryLinks(TDatabase& db, const std::vector<std::int32_t>& links,
                       const std::vector<std::int32_t>* held = nullptr) {
  bool opened = false;
  db.OpenElementInfoFile(opened);
  const std::int32_t count = std::min<std::int32_t>(db.ElementCount(), std::int32_t(links.size()) - 1);
  for (std::int32_t e = 1; e <= count; ++e) {
    if (held && std::size_t(e) <= held->size() && (*held)[std::size_t(e - 1)] == links[std::size_t(e)]) continue;
    TElementInfo record;
    db.ReadElementInfo(e, record);
    if (record.RepHist == links[std::size_t(e)]) continue;
    record.RepHist = links[std::size_t(e)];
    db.WriteElementInfo(e, record);
  }
  db.CloseElementInfoFile(opened);
  DrainWriteBack();
  std::error_code ec;
  RemovePath(LinksJournalName(db), ec);
}

// Reads the journal of a rebuild into links when it is the one the rebuild wrote: a plain file of one link
// per element after an unused first, the chains of the new file in element order (each newer than the one
// before, none past the file's end, each the record of its own element). Otherwise the reason it is not.
std::string CheckLinksJournal(TDatabase& db, const std::string& journal, std::vector<std::int32_t>& links) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(journal, ec))) return "not a regular file";
  const std::int64_t elements = db.ElementCount();
  const std::int64_t size = FileSize(journal);
  if (size != (elements + 1) * 4)
    return "its " + std::to_string(size) + " bytes do not fit the " + std::to_string(elements) + " elements";
  const std::string bytes = ReadWholeFile(journal);
  if (std::int64_t(bytes.size()) != size) return "it changed while it was read";
  links.resize(bytes.size() / 4);
  for (std::size_t i = 0; i < links.size(); ++i)
    links[i] = std::int32_t(std::uint32_t(std::uint8_t(bytes[4 * i])) | std::uint32_t(std::uint8_t(bytes[4 * i + 1])) << 8 |
                            std::uint32_t(std::uint8_t(bytes[4 * i + 2])) << 16 |
                            std::uint32_t(std::uint8_t(bytes[4 * i + 3])) << 24);
  THistoryFileScope scope(db);
  const std::int64_t records = HistoryRecordCount();
  if (links[0] != 0) return "its first link is not empty";
  std::int64_t last = 0;
  for (std::int64_t e = 1; e <= elements; ++e) {
    const std::int64_t link = links[std::size_t(e)];
    if (link == 0) continue;
    const std::string where = "element " + std::to_string(e) + " links to record " + std::to_string(link);
    if (link < 0 || link > records) return where + " of " + std::to_string(records);
    if (link <= last) return where + " after record " + std::to_string(last);
    if (ReadHistoryRecordAt(link).Element != std::uint64_t(e)) return where + " of another element";
    last = link;
  }
  // The new file holds the chains and nothing before them: records no link reaches are not its own.
  if (last == 0 && records > 0) return "it links no element to the " + std::to_string(records) + " records";
  return {};
}

}  // namespace

void CompleteRepetitionHistoryRebuild(TDatabase& db) {
  const std::string journal = LinksJournalName(db);
  std::vector<std::int32_t> links;
  std::error_code ec;
  if (!fs::exists(journal, ec)) return;
  // The new file still beside the old one: the rebuild ended before its replacement, and the records keep
  // their links into the old file.
  if (fs::exists(db.CollectionFile("\\info\\NewRepHist.dat"), ec)) {
    RemovePath(db.CollectionFile("\\info\\NewRepHist.dat"), ec);
    RemovePath(journal, ec);
    return;
  }
  try {
    const std::string refused = CheckLinksJournal(db, journal, links);
    if (!refused.empty()) {
      // Applied, a journal that is not the rebuild's would cut or cross the elements' histories.
      db.ReportMessage("Unfinished rebuild of the repetition history left as it is: " + refused + "\r\n   " + journal);
      return;
    }
    if (!links.empty()) ApplyHistoryLinks(db, links);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot complete the rebuild of the repetition history", &e);
  }
}

void RecoverRepetitionHistory(TDatabase& db, bool& cancelled) {
  cancelled = false;
  auto& st = RepetitionHistory();
  const std::int32_t count = db.ElementCount();
  std::unique_ptr<TProgressBox> ownBox;
  TProgressBox* box = CurrentProgressBox;
  if (!box) {
    ownBox = std::make_unique<TProgressBox>();
    box = ownBox.get();
    box->Start("Recovering repetition history", count);
  }
  box->LogMessage("Verifying repetition history", false);

  const std::string oldName = RepetitionHistoryFileName(db);
  const std::string newName = db.CollectionFile("\\info\\NewRepHist.dat");
  std::vector<std::int32_t> newLinks(std::size_t(count) + 1, 0);
  bool replaced = false;
  // What the pass needs of each record; the whole records of a million elements would take 80 MB.
  struct TElementLinks {
    ElementStatus Status;
    bool Item;
    std::int32_t RepHist;
  };
  std::vector<TElementLinks> elements;
  {
    THistoryFileScope scope(db);
    st.Visited.assign(std::size_t(HistoryRecordCount()), false);
    st.VisitedActive = true;
    TRecordFile newFile(kHistoryRecordSize);
    try {
      newFile.Open(newName, false, true);
      newFile.Resize(0);

      box->ShowMessage("Reviewing repetition history");
      TContiguousHistoryWriter chains(newFile);
      {
        constexpr std::int32_t kBlock = 1 << 16;
        elements.reserve(std::size_t(std::max(count, 0)));
        std::vector<TElementInfo> block;
        for (std::int32_t first = 1; first <= count; first += kBlock) {
          const std::int32_t asked = std::min(kBlock, count - first + 1);
          const std::int32_t read = db.ReadElementInfoRange(first, asked, block);
          for (const TElementInfo& r : block) elements.push_back({r.Status, r.Type == ElementType::Item, r.RepHist});
          if (read < asked) break;
        }
      }
      // The review offers no Cancel (the box may be the repair's, so it is handed back as it was).
      struct TNoCancel {
        TProgressBox& box;
        bool was = box.CancelKeptDisabled();
        ~TNoCancel() { box.KeepCancelDisabled(was); }
      } noCancel{*box};
      box->KeepCancelDisabled(true);
      for (std::int32_t e = 1; e <= std::int32_t(elements.size()); ++e) {
        if (e % 300 == 0) {
          if (ownBox) box->ShowDone(e);
          else box->Advance(90000);
          if (box->Break()) {
            cancelled = true;
            break;
          }
        }
        TElementLinks& record = elements[std::size_t(e - 1)];
        if (record.Status == ElementStatus::Deleted || record.RepHist == 0) continue;
        TElementHistory history;
        std::int32_t link = 0;
        UpdateErroneousHistory(db, e, !record.Item, history, link);
        // The link the record holds now (a history mended outside a repair is written back).
        record.RepHist = link;
        newLinks[std::size_t(e)] = chains.AppendChain(history);
      }
      chains.Flush();

      if (!cancelled) {
        box->ShowMessage("Exporting stray repetition records");
        TStrayExport strays(db, *box);
        const std::int64_t fileRecords = HistoryRecordCount();
        for (std::int64_t k = 1; k <= fileRecords; ++k) {
          if (std::size_t(k) <= st.Visited.size() && st.Visited[std::size_t(k - 1)]) continue;
          const THistoryRecord r = ReadHistoryRecordAt(k);
          if (r.Element == 0) continue;
          // Element 0 and numbers beyond the collection count as deleted.
          const bool deleted = r.Element > elements.size() ||
                               elements[r.Element - 1].Status == ElementStatus::Deleted;
          if (deleted)
            ShowError("Non-empty repetition history of " + Caption(std::int32_t(r.Element)));
          else
            strays.Add(r);
        }
        strays.Close();
      }
      newFile.Close();
    } catch (const std::exception& e) {
      ShowErrorWithException("Error recovering repetition history", &e);
      cancelled = true;
    }
    st.VisitedActive = false;
    st.Visited.clear();
  }

  if (!cancelled) {
    ShowInformation("Repetition history compressed from " + SizeToText(double(FileSize(oldName))) + " to " +
                    SizeToText(double(FileSize(newName))));
    // The element records follow the new file only once it is in place. The new links are written
    // down before the file replaces the old one, so a process killed between the two finishes the
    // change at the next opening instead of leaving records pointing into other elements' histories.
    ReleaseKeptRepetitionHistory();
    try {
      std::string bytes;
      bytes.reserve(newLinks.size() * 4);
      for (std::int32_t link : newLinks)
        for (int k = 0; k < 4; ++k) bytes.push_back(char((std::uint32_t(link) >> (8 * k)) & 0xFF));
      WriteFileAtomically(LinksJournalName(db), bytes);
      replaced = MoveFileOrCopy(newName, oldName);
    } catch (const std::exception& e) {
      ShowErrorWithException("Error recovering repetition history", &e);
    }
    if (!replaced) {
      std::error_code ec;
      RemovePath(LinksJournalName(db), ec);
    }
  }
  std::error_code ec;
  RemovePath(newName, ec);

  if (replaced) {
    box->ShowMessage("Updating ItemInfo with new repetition history pointers");
    // The links the records hold: those the pass read or left them.
    std::vector<std::int32_t> held(elements.size());
    for (std::size_t k = 0; k < elements.size(); ++k) held[k] = elements[k].RepHist;
    ApplyHistoryLinks(db, newLinks, &held);
  }
  if (ownBox) box->Finish();
}
