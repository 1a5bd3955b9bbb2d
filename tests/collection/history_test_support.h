#pragma once
// A real collection for the repetition-history and retention tests, with helpers that build history
// and retention files byte by byte and read them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "collection/history.h"
#include "collection/history_services.h"
#include "collection/retention.h"
#include "collection_fixture.h"

// Records what the history hands to the services above it.
class TRecordingHistoryServices : public TStandInHistoryServices {
public:
  void AddToHistorySubset(TDatabase&, std::int32_t day, std::int32_t element) override {
    subsetAdds.push_back({day, element});
  }
  void RegisterTimelineActivity(TDateTime moment) override { timeline.push_back(moment); }
  std::int32_t PriorityPosition(TDatabase&, std::int32_t element) override { return element * 10; }

  std::vector<std::pair<std::int32_t, std::int32_t>> subsetAdds;
  std::vector<TDateTime> timeline;
};

class HistoryTest : public CollectionTest {
protected:
  // Elements: 1 the root topic, 2..kElements items.
  static constexpr int kElements = 6;

  void SetUp() override {
    CollectionTest::SetUp();
    SetHistoryServices(&services);
    std::vector<std::int32_t> parents(kElements + 1, 1);
    parents[0] = 0;
    parents[1] = 0;
    kno = MakeCollection("c", parents);
    ASSERT_TRUE(Open(db, kno));
    // Opening reports what the bare collection lacks (the optimization file); not under test here.
    sink.Clear();
  }
  void TearDown() override {
    SetHistoryServices(nullptr);
    CollectionTest::TearDown();
  }

  std::string Info(const std::string& name) { return dir.File("c") + "/info/" + name; }

  TElementInfo Element(std::int32_t n) {
    TElementInfo e;
    db.ReadElementInfo(n, e);
    return e;
  }
  template <class F>
  void ChangeElement(std::int32_t n, F change) {
    TElementInfo e = Element(n);
    change(e);
    db.WriteElementInfo(n, e);
  }
  // A memorized item whose record says: reps, lapses, last repetition day, history link.
  void Memorize(std::int32_t n, int reps, int lapses, int lastDay, std::int32_t link, int interval = 10) {
    ChangeElement(n, [&](TElementInfo& e) {
      e.Status = ElementStatus::Memorized;
      e.Repetitions = std::uint8_t(reps);
      e.Lapses = std::uint8_t(lapses);
      e.LastRepetition = std::int16_t(lastDay);
      e.RepHist = link;
      e.Interval = std::uint16_t(interval);
      e.UFactor = 2000;
      e.AFactor = 3000;
      e.ForgettingIndex = 10;
    });
  }

  static THistoryRecord Rec(std::uint32_t element, int reps, int lapses, int day, int interval, int grade,
                            std::uint32_t next = 0) {
    THistoryRecord r;
    r.Element = element;
    r.Repetitions = std::uint8_t(reps);
    r.Lapses = std::uint8_t(lapses);
    r.Day = std::int16_t(day);
    r.Interval = std::uint16_t(interval);
    r.Grade = std::int8_t(grade);
    r.AFactor = 2500;
    r.UFactor = 1500;
    r.ForgettingIndex = 10;
    r.Priority = 3;
    r.Hour = kNoHour;
    r.Next = next;
    return r;
  }

  void WriteHistoryFile(const std::vector<THistoryRecord>& records) {
    std::vector<std::uint8_t> bytes(records.size() * kHistoryRecordSize);
    for (std::size_t i = 0; i < records.size(); ++i)
      EncodeHistoryRecord(records[i], std::span<std::uint8_t, kHistoryRecordSize>(bytes.data() + i * kHistoryRecordSize,
                                                                                 kHistoryRecordSize));
    WriteBytes(Info("RepetitionHist.dat"), bytes);
  }

  std::vector<THistoryRecord> HistoryFile() {
    const auto bytes = FileBytes(Info("RepetitionHist.dat"));
    std::vector<THistoryRecord> out;
    for (std::size_t at = 0; at + kHistoryRecordSize <= bytes.size(); at += kHistoryRecordSize)
      out.push_back(DecodeHistoryRecord(std::span<const std::uint8_t, kHistoryRecordSize>(bytes.data() + at,
                                                                                          kHistoryRecordSize)));
    return out;
  }

  // The records without their links (a rewrite moves records, never their contents).
  static TElementHistory Unlinked(TElementHistory h) {
    for (auto& r : h) r.Next = 0;
    return h;
  }

  // (repetitions, day) of each record, oldest first.
  static std::vector<std::pair<int, int>> Shape(const TElementHistory& h) {
    std::vector<std::pair<int, int>> out;
    for (const auto& r : h) out.push_back({r.Repetitions, r.Day});
    return out;
  }

  bool SinkHas(const std::string& start) {
    const auto texts = sink.Texts();
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(start, 0) == 0; });
  }

  TRecordingHistoryServices services;
  TDatabase db;
  std::string kno;
};
