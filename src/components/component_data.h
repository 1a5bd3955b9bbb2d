#pragma once
// TComponentData: the layout of one element in memory (element number, the 39-byte element parameters
// and up to 100 components), its block in the collection's component file, its geometry and the
// predefined templates. Declared here; defined in component_data.cpp (the set), component_fields.cpp
// (field accessors), component_file.cpp (blocks), geometry.cpp and templates.cpp.
//
// Component numbers are 1-based. Record accessors given a number outside 1..ComponentNo throw
// std::out_of_range, which the calling operation's guard reports.
#include <array>
#include <memory>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "components/component_records.h"
#include "components/element_text_lines.h"

class TDatabase;
class TRegistry;
struct TFontRecord;
struct TTextImportRecord;
class TElementTextWriter;
struct TElementTextCache;

inline constexpr int kMaxComponents = 100;
inline constexpr std::uint16_t kComponentBufferCapacity = 40400;
inline constexpr std::uint16_t kComponentBlockMarker = 54321;

// One component slot: the stored type and record, and the runtime bytes the element window keeps.
struct TComponentSlot {
  std::uint8_t Type = 0;
  bool HasRecord = false;
  std::vector<std::uint8_t> Record;  // the record bytes; longer than the type's size only when a newer
                                     // program wrote a longer record (the tail is kept as it was)
  std::uint8_t State = 2;
  std::uint8_t HasControl = 0;
  std::uint8_t HasEditor = 0;
  std::uint8_t ContentLoaded = 0;
  std::uint8_t Editing = 0;
  std::uint8_t Translated = 0;
  std::uint8_t TemplateSource = 0;
  std::uint8_t StaleMark = 0;
  std::uint8_t TemplateMark = 0;
};

// A component block being read or assembled: a byte buffer with a cursor.
class TComponentBuffer {
public:
  TComponentBuffer(std::uint16_t capacity, std::int32_t elementNo);
  ~TComponentBuffer();
  TComponentBuffer(const TComponentBuffer&) = delete;
  TComponentBuffer& operator=(const TComponentBuffer&) = delete;

  // Copies count bytes at the cursor; throws std::length_error ("Error writing to component buffer: ")
  // beyond the capacity.
  void Write(const void* bytes, std::size_t count);
  // Copies count bytes from the cursor; throws std::out_of_range beyond the bytes loaded.
  void Read(void* destination, std::size_t count);
  // The count bytes from the cursor where they lie in the buffer, the cursor moved past them; throws as
  // Read does.
  std::span<const std::uint8_t> Take(std::size_t count);
  std::uint16_t Length() const { return static_cast<std::uint16_t>(cursor_); }
  std::span<const std::uint8_t> Bytes() const { return {data_.get() + kHead, loaded_ ? loaded_ : cursor_}; }
  std::size_t Cursor() const { return cursor_; }

  // Reads the block at position into the buffer (cursor at its start); returns its length L, 0 when
  // nothing was read. A wrong marker or an unreadable position makes position -1.
  std::uint16_t LoadFromFile(const std::string& fileName, std::int32_t& position);
  std::uint16_t LoadFromComponentFile(TDatabase& collection, std::int32_t& position);
  // Writes the buffer as a block at position (appended for a negative position, a position without a
  // marker, or one that holds another element's block); returns the position written, or the position
  // given after a failure, which Failed() then tells.
  std::int32_t SaveToFile(const std::string& fileName, std::int32_t position, std::uint16_t& allotted);
  bool Failed() const { return failed_; }
  // The last load found no block at its position (the file ends before it, or holds no block there):
  // told once per opening (see pointer_reports.h).
  bool WrongPointer() const { return wrongPointer_; }
  // The whole block as a save writes it: its marker and length, then what was written.
  std::span<const std::uint8_t> Block();

  std::int32_t ElementNo;

private:
  static constexpr std::size_t kHead = 4;  // room for the marker and the length in front of the block
  void Reserve(std::size_t bytes, std::size_t keep);  // keeps the first `keep` bytes

  std::unique_ptr<std::uint8_t[]> data_;  // not zeroed: every byte used is written first
  std::size_t capacity_;                  // the bytes a block may have
  bool wrongPointer_ = false;
  std::size_t allocated_ = 0;             // the bytes data_ holds (kHead + capacity or more)
  std::size_t cursor_ = 0;
  std::size_t loaded_ = 0;
  bool failed_ = false;
};

class TComponentData {
public:
  explicit TComponentData(TDatabase* database);
  TComponentData(const TComponentData&) = delete;
  TComponentData& operator=(const TComponentData&) = delete;

  // ---- fields ----
  std::int32_t ElementNo = 0;
  std::uint8_t ComponentNo = 0;
  TDatabase* Database = nullptr;
  std::uint8_t Modified = 0;
  TElementParameters Parameters;  // read and written directly by the element window

  // ---- whole set ----
  void Clear();
  bool Load(std::int32_t n);
  void ResetParameters(bool full);
  void SetModified(bool flag) { Modified = flag ? 1 : 0; }
  std::uint16_t AllocateComponent(int n, std::uint8_t type);
  bool AddComponent(int n, std::uint8_t type);
  void InitComponentDefaults(int n);
  int AddComponentRecord(std::uint8_t type, std::span<const std::uint8_t> record);
  void DisposeComponent(int n);
  void DeleteComponent(int n);
  void CopyComponent(const TComponentData& source, int a, int b);
  void Append(const TComponentData& other);
  void Assign(const TComponentData& other, bool wholeParameters);
  int CountComponentsOfType(std::uint8_t type) const;
  std::string ComponentName(int n) const;

  // ---- slots ----
  std::uint8_t GetComponentType(int n) const;
  std::span<const std::uint8_t> ComponentRecord(int n) const;
  std::uint8_t GetComponentState(int n) const { return Slot(n).State; }
  void SetComponentState(int n, std::uint8_t state) { Slot(n).State = state; }
  bool HasControl(int n) const { return Slot(n).HasControl != 0; }
  void SetHasControl(int n, bool v) { Slot(n).HasControl = v; }
  bool HasEditor(int n) const { return Slot(n).HasEditor != 0; }
  void SetHasEditor(int n, bool v) { Slot(n).HasEditor = v; }
  bool IsContentLoaded(int n) const { return Slot(n).ContentLoaded != 0; }
  void SetContentLoaded(int n, bool v) { Slot(n).ContentLoaded = v; }
  bool IsEditing(int n) const { return Slot(n).Editing != 0; }
  void SetEditing(int n, bool v) { Slot(n).Editing = v; }
  std::uint8_t GetTranslated(int n) const { return Slot(n).Translated; }
  void SetTranslated(int n, std::uint8_t v) { Slot(n).Translated = v; }
  bool GetTemplateMark(int n) const { return Slot(n).TemplateMark != 0; }
  bool GetStaleMark(int n) const { return Slot(n).StaleMark != 0; }
  std::uint8_t GetTemplateSource(int n) const { return Slot(n).TemplateSource; }
  bool IsComponentVisible(int n) const;
  bool IsQuestionComponent(int n) const;
  bool IsAnswerComponent(int n) const;

  // ---- parameters ----
  void SetElementColor(std::int32_t color);
  bool GetAutoPlay() const { return Parameters.AutoPlay != 0; }
  void SetAutoPlay(bool on);
  void ClearReadPoint();
  void MergeParameters(const TElementParameters& other);

  // ---- component fields (component_fields.cpp) ----
  std::uint8_t GetDisplayAt(int n) const;
  void SetDisplayAt(int n, std::uint8_t value);
  void SetQuestionDisplay(int n);
  void SetAnswerDisplay(int n);
  std::uint8_t GetPlayAt(int n) const;
  void SetPlayAt(int n, std::uint8_t value);
  TAlignment GetAlignment(int n) const;
  void SetAlignment(int n, TAlignment alignment);
  std::int32_t GetColor(int n) const;
  void SetColor(int n, std::int32_t color);
  bool GetTransparent(int n) const;
  void SetTransparent(int n, bool on);
  std::uint16_t GetFontMember(int n) const;
  std::uint8_t GetClickPlay(int n) const;
  void SetClickPlay(int n, std::uint8_t component);
  std::uint8_t GetTestElement(int n) const;
  void SetTestElement(int n, std::uint8_t value);
  std::int32_t GetHyperlink(int n) const;
  void SetHyperlink(int n, std::int32_t element);
  bool GetCaseSensitive(int n) const;
  void SetCaseSensitive(int n, bool on);
  std::uint8_t GetStretch(int n) const;
  void SetStretch(int n, std::uint8_t mode);
  std::array<std::uint8_t, 4> GetImageScaling(int n) const;
  void SetImageScaling(int n, const std::array<std::uint8_t, 4>& trim);
  void GetPlayRange(int n, std::int32_t& start, std::int32_t& end) const;
  void SetPlayRange(int n, std::int32_t start, std::int32_t end);
  std::uint8_t GetContinuous(int n) const;
  void SetContinuous(int n, std::uint8_t value);
  std::uint8_t GetPanel(int n) const;
  void SetPanel(int n, std::uint8_t value);
  // The brush of an Ellipse, Rect or RRect (0 solid, 1 clear, 2 horizontal, 3 vertical, 6 cross).
  std::uint8_t GetShapeStyle(int n) const;
  void SetShapeStyle(int n, std::uint8_t style);
  // The pen of a line (0 solid, 1 dash, 2 dot).
  std::uint8_t GetLineStyle(int n) const;
  std::uint8_t GetLineWidth(int n) const;
  void SetLineWidth(int n, std::uint8_t width);
  void SetLineStyle(int n, std::uint8_t style);
  std::string GetPlayButtonText(int n) const;
  void SetPlayButtonText(int n, const std::string& text);
  std::string GetStopButtonText(int n) const;
  void SetStopButtonText(int n, const std::string& text);
  std::uint8_t GetReadOnly(int n) const;
  void SetReadOnly(int n, std::uint8_t value);
  std::uint8_t GetHTMLOptions(int n) const;
  void SetFullHTML(int n, bool on);
  // The text member of a text-bearing component (Text, Spell, RTF, HTML, the caption of a Sound); 0 else.
  std::int32_t GetTextItem(int n) const;

  // ---- member users (through the registries) ----
  void AddUsers();
  void RemoveUsers();
  void AddComponentUsers(int n);
  void RemoveComponentUsers(int n);

  // ---- registry members of the components (component_registry_links.cpp) ----
  std::uint8_t GetRegistryKind(int n) const;
  TRegistry* GetComponentRegistry(int n) const;
  std::int32_t GetRegistryMember(int n, std::uint8_t kind) const;
  std::int32_t GetImageMember(int n) const;
  std::int32_t GetSoundMember(int n) const;
  std::int32_t GetVideoMember(int n) const;
  std::int32_t GetScriptMember(int n) const;
  std::int32_t GetProgramMember(int n) const;
  std::int32_t GetOLEMember(int n) const;
  std::int32_t GetStyleMember(int n) const;
  std::string GetRegisteredName(int n, bool raw) const;
  // The setters move the element from the old member's user list to the new one; true when changed.
  bool SetImageMember(int n, std::int32_t member);
  bool SetSoundMember(int n, std::int32_t member);
  bool SetVideoMember(int n, std::int32_t member);
  bool SetScriptMember(int n, std::int32_t member);
  bool SetProgramMember(int n, std::int32_t member);
  bool SetOLEMember(int n, std::int32_t member);
  bool SetStyleMember(int n, std::int32_t member);
  bool SetTextItem(int n, std::int32_t member, bool takeFont);
  bool SetFontMember(int n, std::uint16_t font);
  bool SetRegistryMember(int n, std::int32_t member, std::uint8_t kind);
  // The swaps and the clearing leave the user lists alone.
  void SwapTextItems(int a, int b);
  void SwapFontMembers(int a, int b);
  void ClearRegistryMembers();
  void SetTask(std::int32_t task, std::int32_t tasklist, bool moveUsers);
  // The element's task taken off its task list, then the link to it cleared.
  void ClearTask(bool moveUsers);
  // The element added to a task list as a new task and linked to it; the task (0: none added).
  std::int32_t AddNewTask(std::int32_t tasklist, bool moveUsers);
  void SetCategory(std::int32_t category, bool moveUsers);
  // An imported text member: character 2 stands for a line break.
  std::int32_t ReadTextMember(const std::string& text);
  // The font an imported component names (member name and font record) as a font member here.
  void ImportFont(const std::string& name, std::int32_t& fontMember, const TFontRecord& record);

  // ---- texts of the components (component_texts.cpp) ----
  void GetComponentText(int n, std::string& text);
  void SetComponentText(int n, const std::string& text);
  void GetComponentPlainText(int n, std::string& text);
  void GetComponentHTML(int n, std::string& text);
  void ExtractQuestionAndAnswer(std::string& question, std::string& answer, bool html);
  void SetQuestionAndAnswer(const std::string& question, const std::string& answer);
  int FirstQuestionText() const;
  int FirstAnswerText() const;
  std::int64_t TotalTextLength();
  void ElementTexts(std::string& text);
  void GetTexts(std::vector<std::string>& list, bool allTexts, bool html, bool numberLine);
  void ElementTextsAsHTML(std::string& text);
  void ComponentHTML(int n, std::string& text);
  int FindTitleComponent();
  static void ReadCors(std::string_view text, int& left, int& top, int& width, int& height);
  static void ReadDisplayAt(std::string_view text, std::uint8_t& value);
  static void ReadTestElement(std::string_view text, std::uint8_t& value);

  // ---- the element text format (element_text.cpp) ----
  // The whole element block: place, element record, components and history as the export options ask.
  // An export of many blocks gives a cache for the run.
  void ElementToText(TElementTextWriter& out, TElementTextCache* cache = nullptr);
  void ComponentToText(int n, TElementTextWriter& out);
  void ElementParametersToText(TElementTextWriter& out);
  void ComponentsToText(TElementTextWriter& out);
  void SaveAsText(std::ostream& file);
  // Reads the parameters up to "ComponentNo", then that many component blocks; registers the users
  // and, outside template mode, the task list and category. False when the reading stopped early.
  bool LoadFromList(TElementTextView& list, bool templateMode, bool secondaryStorage);
  bool LoadFromList(TElementTextLines& list, bool templateMode, bool secondaryStorage);
  bool LoadFromTemplateFile(std::istream& file, bool templateMode, bool secondaryStorage);
  // texts: the record the component's text keys are read into; one record serves every block of a list.
  bool ReadComponent(TElementTextView& list, int slot, bool secondaryStorage, TTextImportRecord& texts);
  // Empties every field, so that no key of the previous block is taken for this block's.
  static void ClearImportRecord(TTextImportRecord& record);
  std::int32_t ReadHyperlink(std::string_view text);
  // Finds a member of the kind by name whose file matches, or adds the file; member is left alone
  // for an empty file name.
  void IntegrateFile(std::uint8_t kind, const std::string& name, bool secondaryStorage, std::int32_t& member,
                     const std::string& file);
  void ImportComponentTexts(const TTextImportRecord& record, std::int32_t& member, bool secondaryStorage);
  // A text brought along as its stored value (and where the other collection keeps it): an equal member
  // is reused, else the text is read from that file or added.
  void ImportText(const std::string& stored, const std::string& textFile, std::int32_t& member, std::int32_t length,
                  std::int32_t position);
  // An RTF document by its stored name, moved out of the other collection's RTF store unless an equal one is here.
  void ImportRTF(const std::string& storedName, const std::string& rtfFile, std::int32_t& member, std::int32_t length,
                 std::int32_t position);
  // Files left where they lie must share one storage folder: a second one clears the flag (the file is
  // copied); the first one outside the collection becomes the secondary storage.
  void CheckSecondaryStorage(const std::string& file, bool& secondaryStorage);

  // ---- the component file (component_file.cpp) ----
  void LoadComponentData(std::int32_t n, const std::string& fileName, std::int32_t& position);
  // True when the block was written (the modified mark is then cleared; a failure keeps it).
  bool SaveToBuffer(std::int32_t elementNumber, const std::string& fileName, std::int32_t& position,
                    std::uint16_t& allotted);
  // The set written into buffer as the block of elementNumber (0: a template layout); throws
  // std::length_error when it does not fit.
  void EncodeBlock(std::int32_t elementNumber, TComponentBuffer& buffer) const;
  bool Save(std::int32_t n);
  bool SaveAsTemplate(std::int32_t templateMember);

  // ---- geometry (geometry.cpp), in pixels of the element window's scroll box ----
  void GetCoordinates(int n, int& left, int& top, int& width, int& height) const;
  int GetLeft(int n) const;
  int GetTop(int n) const;
  int GetWidth(int n) const;
  int GetHeight(int n) const;
  bool SetCoordinates(int n, int left, int top, int width, int height);
  void SetPercentCoordinates(int n, double left, double top, double width, double height);
  void DownScale(double x);
  void DownScaleHalf() { DownScale(0.5); }
  void TileLastComponent(int areaWidth, int areaHeight, double x);
  void CascadeComponent(int n);
  static int CountSelected(const std::vector<bool>& selection);
  void GetComponentArrayArea(const std::vector<bool>& selection, int& left, int& top, int& width,
                             int& height) const;
  void GetTypedComponentArea(const std::vector<std::uint8_t>& types, int& left, int& top, int& width,
                             int& height) const;
  int TileComponentArray(const std::vector<bool>& selection, bool ask);
  int TileTypedComponents(std::uint8_t type, bool ask);

  // ---- predefined templates and merging (templates.cpp) ----
  void SetPredefinedTemplate(std::uint8_t kind);
  void SetRTFItemTemplate();
  void SetClassicTemplate();
  void SetItemPictureTemplate();
  void SetOcclusionTemplate();
  void SetRTFArticleTemplate();
  void SetTaskTemplate();
  void SetMultipleChoiceTemplate(int n);
  void SetSoundTemplate();
  void SetSpellingTemplate();
  void SetPronunciationTemplate();
  void SetArticleTemplate();
  void SetArticlePictureTemplate();
  void SetItemTemplate();
  void SetYouTubeTemplate();
  bool VerifyQATemplate(bool needSound, bool needImage, bool& answerIsSpell, int& image, int& sound, int& answer,
                        int& question) const;
  void FindQuestionAndAnswer(int& question, int& answer) const;
  bool VerifyMCTTemplate(int& question, int& answerCount) const;
  void ImportTemplateContent(const TComponentData& element, int mode);
  void ClearTemplateMarks(bool onlyWhenEmpty);

  // Renumbers the click-play and read-point references after components moved: map[old] is the new
  // number of old component `old` (0: it is gone). Numbers without an entry are left alone.
  void RenumberReferences(const std::vector<int>& map);
  // Puts the components in a new order: order[i - 1] is the old number of the new component i. The
  // slots move whole; references to component numbers follow their components. Anything but a
  // permutation of 1..ComponentNo is refused (false, nothing changed).
  bool ReorderComponents(const std::vector<int>& order);

private:
  TComponentSlot& Slot(int n);
  const TComponentSlot& Slot(int n) const;
  TComponentSlot& Rec(int n);  // a slot 1..ComponentNo that holds a record
  const TComponentSlot& Rec(int n) const;
  std::uint8_t Get8(int n, int offset) const;
  std::int16_t Get16(int n, int offset) const;
  std::int32_t Get32(int n, int offset) const;
  void Put8(int n, int offset, std::uint8_t v);
  void Put16(int n, int offset, std::int16_t v);
  void Put32(int n, int offset, std::int32_t v);
  void NewSlot(int n, std::uint8_t type, std::size_t size);
  void AddRawComponent(std::uint8_t type, std::span<const std::uint8_t> bytes);
  int AddTemplateComponent(std::uint8_t type, double left, double top, double width, double height);
  void MatchTemplateComponent(const TComponentData& element, int a, std::uint8_t mergeFlags,
                              std::vector<bool>& matched, std::vector<int>& elementToTemplate);
  void MergeComponentInto(const TComponentData& element, int a, int c);
  void ReadComponentBody(TElementTextView& list, int n, std::uint8_t type, bool secondaryStorage,
                         TTextImportRecord& texts);
  // The task list found by name or added, made current, a new task of the element in it; the list goes
  // into tasklist. The new task, 0 for an empty name.
  std::int32_t IntegrateTask(const std::string& tasklistName, const std::string& description, std::int32_t& tasklist,
                             double time, double value);
  std::int32_t IntegrateCategory(const std::string& name, std::int32_t root, std::int32_t hook);

  std::array<TComponentSlot, kMaxComponents + 1> slots_{};  // slot 0 unused
};

// The short name of a multiple-choice role: "W" (wrong option), "C" (correct option), "-" for none.
std::string TestElementName(std::uint8_t kind);

// The predefined template kinds 1..14 and their names ("" for any other value).
std::string TemplateKindName(std::uint8_t kind);
inline constexpr std::uint8_t kPredefinedTemplateCount = 14;
