#pragma once
// Elements filled as the golden lines and export files of several tests hold them: one component of every
// type with its members and fields set, and a template member with the built-in item layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "collection/database.h"
#include "collection/fonts.h"
#include "components/component_data.h"
#include "registries/category_tasklist.h"
#include "registries/media_members.h"
#include "registries/registry.h"
#include "support/temp_dir.h"

// The names and texts that differ from one test's golden files to another's.
struct TEveryTypeNames {
  std::string Picture, Question, Answer, Category;
  std::int32_t CategoryHook = 1;
};

// Gives set (of an element of db) one component of every type, each with members and fields set, and
// parameters with a read point, a background picture and a category. The object files are written to
// folder. Every component links to element 1.
inline void FillEveryComponentType(TDatabase& db, TComponentData& set, const TempDir& folder,
                                   const TEveryTypeNames& names) {
  const auto file = [&folder](const std::string& name, const std::string& bytes) {
    std::ofstream(folder.File(name), std::ios::binary) << bytes;
    return folder.File(name);
  };
  TRegistry& texts = *db.TextRegistry;
  TFontRecord font;
  font.Name = "Arial";
  font.Size = 14;
  font.Color = 255;
  font.Style = fsBold | fsItalic;
  font.Charset = 1;
  const std::int32_t fontMember = db.FontRegistry->AddFont(font, "Heading", false);
  ASSERT_GT(fontMember, 0);
  SilentRegistryChanges = true;
  const std::int32_t image = db.ImageRegistry->ImportObject(file("pic.png", "PNGDATA"), names.Picture);
  const std::int32_t sound = db.SoundRegistry->ImportObject(file("s.mp3", "MP3DATA"), "Chime");
  const std::int32_t video = db.VideoRegistry->ImportObject(file("v.avi", "AVIDATA"), "Clip");
  const std::int32_t script = db.ScriptRegistry->ImportObject(file("run.scr", "Go 1"), "Runner");
  const std::int32_t program = db.BinaryRegistry->ImportObject(file("tool.exe", "MZ"), "Tool");
  const std::int32_t ole = db.OLERegistry->ImportObject(file("doc.ole", "OLE"), "Sheet");
  SilentRegistryChanges = false;
  ASSERT_TRUE(image && sound && video && script && program && ole);
  const std::uint8_t types[] = {ctText, ctSpell, ctImage, ctSound, ctVideo, ctEllipse, ctRect, ctRRect,
                                ctDownLine, ctUpLine, ctScript, ctBinary, ctRTF, ctHTML, ctOLE};
  for (std::uint8_t t : types) ASSERT_TRUE(set.AddComponent(set.ComponentNo + 1, t));
  for (int c = 1; c <= set.ComponentNo; ++c) {
    set.SetCoordinates(c, 10 * c, 20 + c, 300 - c, 40 + c);
    set.SetDisplayAt(c, std::uint8_t(100 + c));
    set.SetHyperlink(c, 1);
    set.SetColor(c, c == 1 ? -16777201 : 0x123456 + c);
  }
  set.SetTextItem(1, texts.AddText(names.Question), false);
  set.SetFontMember(1, std::uint16_t(fontMember));
  set.SetClickPlay(1, 4);
  set.SetTestElement(1, 2);
  set.SetTransparent(1, true);
  set.SetTextItem(2, texts.AddText(names.Answer), false);
  set.SetCaseSensitive(2, true);
  set.SetImageMember(3, image);
  set.SetStretch(3, 1);
  set.SetSoundMember(4, sound);
  set.SetTextItem(4, texts.AddText("caption"), false);
  set.SetPlayRange(4, 100, 2000);
  set.SetPlayAt(4, 0x50);
  set.SetVideoMember(5, video);
  set.SetContinuous(5, 1);
  set.SetShapeStyle(6, 2);
  set.SetLineWidth(9, 7);
  set.SetScriptMember(11, script);
  set.SetPlayButtonText(11, "Run it");
  set.SetStopButtonText(11, "Halt");
  set.SetProgramMember(12, program);
  set.SetReadOnly(14, 1);
  set.SetOLEMember(15, ole);
  set.Parameters.ReadPointComponent = 1;
  set.Parameters.ReadPointStart = 5;
  set.Parameters.ReadPointLength = -2;  // 65534 as stored
  set.Parameters.ReadPointScrollTop = 77;
  set.Parameters.BackgroundImage = image;
  set.Parameters.BackgroundStyle = 3;
  TCategoryRecord category;
  category.Root = 1;
  category.Hook = names.CategoryHook;
  set.Parameters.CategoryMember =
      static_cast<TCategoryRegistry&>(*db.CategoryRegistry).AddCategory(category, names.Category, false);
}

// A template member whose block is the built-in item layout (format 1: an item template); layout, when
// given, receives the layout saved.
inline std::int32_t AddItemTemplate(TDatabase& db, const std::string& name, TComponentData* layout = nullptr) {
  const std::int32_t t = db.TemplateRegistry->AddText(name);
  db.TemplateRegistry->SetMemberFormat(t, 1);
  db.TemplateRegistry->SetFilespaceSlot(t, -1);
  TComponentData own(&db);
  TComponentData& set = layout ? *layout : own;
  set.SetItemTemplate();
  EXPECT_TRUE(set.SaveAsTemplate(t));
  return t;
}
