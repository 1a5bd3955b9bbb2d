// What showing and reviewing an element asks of the files: each file looked at and written as few times
// as the change needs, whatever the window reads to show the element.
#include "element_window_fixture.h"
#include "support/stat_calls.h"

namespace {

// Reads what the element window reads when it shows an element: its title and its component texts.
class TTextReadingView : public TRecordingView {
 public:
  explicit TTextReadingView(TDatabase& db) : db_(db) {}
  void ActivateElement(std::int32_t element) override {
    TRecordingView::ActivateElement(element);
    std::string title;
    db_.GetDisplayTitle(element, title);
    TComponentData set(&db_);
    if (set.Load(element))
      for (int n = 1; n <= set.ComponentNo; ++n) {
        std::string text;
        set.GetComponentText(n, text);
        texts.push_back(text);
      }
  }
  std::vector<std::string> texts;

 private:
  TDatabase& db_;
};

class ReviewFiles : public ElementWindowTest {
 protected:
  void SetUp() override {
    ElementWindowTest::SetUp();
    reading = std::make_unique<TTextReadingView>(db);
    core = std::make_unique<TElWindCore>(db, *reading);
  }
  void TearDown() override {
    StatCalls().Disarm();
    core.reset();
    ElementWindowTest::TearDown();
  }
  std::unique_ptr<TTextReadingView> reading;
};

// The text registry's files are looked at once for the whole element, not once per text read.
TEST_F(ReviewFiles, ShowingAnElementLooksAtTheTextRegistryOnce) {
  const std::int32_t item = AddItem("What is shown?", "Its texts");
  core->ElementNo = item;
  StatCalls().Arm("/registry/text.");
  core->ActivateElement(false);
  StatCalls().Disarm();
  EXPECT_EQ(reading->texts, (std::vector<std::string>{"What is shown?", "Its texts"}));
  // One look at each of the member, text and user files.
  EXPECT_LE(StatCalls().handleCount + StatCalls().count, 3);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

}  // namespace
