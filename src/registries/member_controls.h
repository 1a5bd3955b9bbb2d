#pragma once
// The controls a member is loaded into and saved from, as the registries see them: the windows wrap
// their widgets in these, so that the registries' loading and saving rules stay in one place.
#include <cstdint>
#include <string>

#include "collection/fonts.h"

// A rich edit: its document as RTF, its words as plain text.
class IRichEditor {
 public:
  virtual ~IRichEditor() = default;
  virtual void Clear() = 0;
  virtual void LoadRTF(const std::string& rtf) = 0;
  virtual std::string SaveRTF() = 0;
  virtual std::string PlainText() = 0;
  // A text without a document: shown whole in one font, the caret at its start, nothing selected.
  virtual void SetPlainText(const std::string& text, const TFont& font) = 0;
  virtual void ClearModified() = 0;
};

// An RTF document held as its text (an editor without a window).
class TRtfText : public IRichEditor {
 public:
  explicit TRtfText(std::string rtf = {}) : rtf_(std::move(rtf)) {}
  void Clear() override { rtf_.clear(); }
  void LoadRTF(const std::string& rtf) override { rtf_ = rtf; }
  std::string SaveRTF() override { return rtf_; }
  std::string PlainText() override;
  void SetPlainText(const std::string& text, const TFont& font) override;
  void ClearModified() override {}

 private:
  std::string rtf_;
};

// A media player: the file it plays (empty: none).
class IMediaPlayer {
 public:
  virtual ~IMediaPlayer() = default;
  virtual void SetMediaFile(const std::string& file) = 0;
  // A sound player also lets go of its device when it has no file.
  virtual void CloseMedia() {}
};
