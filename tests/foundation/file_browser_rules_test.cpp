/*
 * Checks the rules behind a file browser: which kind a name's extension gives, what a typed name
 * means when the dialog is confirmed, and the status and warning texts. The typed-name tests fill
 * a TTypedName, pass it to ResolveTypedName and compare the returned outcome, with real files in a
 * TempDir because the answer depends on what exists on disk. A ScriptedSink supplies the answers
 * to questions and records the texts shown, so a test can also prove that nothing was asked.
 */
#include "foundation/file_browser_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Makes the missing parent folders first, since an ofstream creates only the file; a path such as
// "sub/inner.txt" therefore also sets up the folder "sub".
void Touch(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "x";
}

TEST(FileKindsTest, KindsByExtensionNotBySubstring) {
  // Only the last extension of the last path part counts, in any case: "notes.kno.txt" is text,
  // and "dir.kno/readme" is binary because its dot belongs to the folder.
  const std::pair<const char*, std::uint8_t> cases[] = {
      {"/a/Org.KNO", fkCollection}, {"org.kno", fkCollection}, {"notes.kno.txt", fkText},
      {"x.Htm", fkText},             {"x.html", fkText},         {"a.htmx", fkBinary},
      {"p.JPEG", fkGraphic},         {"p.tif", fkGraphic},       {"s.mp3", fkSound},
      {"v.mov", fkVideo},            {"set.SUB", fkSubset},      {"noext", fkBinary},
      {"dir.kno/readme", fkBinary},  {"prog.exe", fkBinary},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(FileKindOfName(name), kind) << name;
  EXPECT_TRUE(IsCollectionFileName("/x/Org.Kno"));
  // The name contains ".kno" as the start of ".knowledge", so a plain substring search would
  // wrongly accept it.
  EXPECT_FALSE(IsCollectionFileName("/x/my.knowledge.txt"));
  EXPECT_TRUE(IsHTMLFileName("page.HTML"));
  EXPECT_FALSE(IsHTMLFileName("page.htmlx"));
  EXPECT_FALSE(IsHTMLFileName("/a.htm/readme.txt"));
  EXPECT_EQ(FileKindName(5), "Subset files");
  // Kind 9 has no entry of its own, so both the name and the filter must fall back to a general
  // text.
  EXPECT_EQ(FileKindName(9), "Unknown type");
  EXPECT_EQ(FileKindFilter(9), "Any file (*.*)|*.*");
  // The vectors compare element by element, so the order of the masks is fixed here as well as
  // their presence.
  EXPECT_EQ(FilterMasks(FileKindFilter(fkText)),
            (std::vector<std::string>{"*.txt", "*.htm", "*.html", "*.xml", "*.rtf", "*.flt"}));
}

TEST(FileKindsTest, ParentStopsAtTheRoot) {
  EXPECT_EQ(ParentFolderOf("/a/b"), "/a");
  // The slash must stay when the parent is the root, and the root is its own parent.
  EXPECT_EQ(ParentFolderOf("/a"), "/");
  EXPECT_EQ(ParentFolderOf("/"), "/");
}

// The typed name's meaning, one row per rule of the OK button.
struct NameCase {
  const char* typed;
  std::uint8_t kind;
  bool open;
  // Written without the dot: "missing" with "txt" gives "missing.txt" when saving.
  const char* defaultExt;
  bool close;
  const char* result;     // relative to the folder ("" none)
  const char* newFolder;  // relative ("" none)
  const char* mask;
  bool focusEdit;
};

TEST(TypedNameTest, ResolutionTable) {
  TempDir dir;
  ScriptedSink sink;
  const std::string f = dir.str();
  Touch(f + "/Org.Kno");
  Touch(f + "/notes.txt");
  Touch(f + "/picture.png");
  Touch(f + "/report.rtf");
  Touch(f + "/memo.final.txt");
  Touch(f + "/sub/inner.txt");
  Touch(f + "/[br]/x.txt");
  // Rows differing in one input show what decides. "missing" stays open with the focus in the edit
  // when opening, but closes with "missing.txt" when saving. "report" finds "report.rtf" with no
  // default extension, and "NOTES.TXT" returns the name as spelled on disk.
  const NameCase cases[] = {
      {"..", fkText, true, "", false, "", "..", "", false},
      {"*.txt", fkText, true, "", false, "", "", "*.txt", false},
      {"sub", fkText, true, "", false, "", "sub", "", false},
      {"sub/inner.txt", fkText, true, "", true, "sub/inner.txt", "sub", "", false},
      {"Org", fkCollection, true, "", true, "Org.Kno", "", "", false},
      {"notes.txt", fkText, true, "", true, "notes.txt", "", "", false},
      {"NOTES.TXT", fkText, true, "", true, "notes.txt", "", "", false},
      {"notes", fkText, true, "txt", true, "notes.txt", "", "", false},
      {"report", fkText, true, "", true, "report.rtf", "", "", false},
      {"memo.final", fkText, true, "", true, "memo.final.txt", "", "", false},
      {"picture", fkGraphic, true, "", true, "picture.png", "", "", false},
      {"missing", fkText, true, "txt", false, "", "", "", true},
      {"missing", fkText, false, "txt", true, "missing.txt", "", "", false},
      {"new.htm", fkText, false, "txt", true, "new.htm", "", "", false},
      {"[sub]", fkText, true, "", false, "", "sub", "", true},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.typed);
    // A fresh input for each row keeps one row's settings from leaking into the next.
    TTypedName in;
    in.Typed = c.typed;
    in.Folder = f;
    in.FileKind = c.kind;
    in.OpenMode = c.open;
    in.DefaultExtension = c.defaultExt;
    const TTypedNameOutcome out = ResolveTypedName(in);
    EXPECT_EQ(out.Close, c.close);
    EXPECT_EQ(out.Result, *c.result ? fs::path(f + "/" + c.result).lexically_normal().string() : "");
    // ".." stands for the parent of the temporary folder, which is compared as a resolved path
    // rather than as the folder with ".." appended.
    const std::string folder = std::string(c.newFolder) == ".." ? dir.path().parent_path().string()
                               : *c.newFolder                   ? f + "/" + c.newFolder
                                                                : "";
    EXPECT_EQ(out.NewFolder, folder);
    EXPECT_EQ(out.NewMask, c.mask);
    EXPECT_EQ(out.FocusEdit, c.focusEdit);
  }
  // The sink outlives the loop, so this covers every row: none may show a message, not even the
  // "missing" ones.
  EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

TEST(TypedNameTest, FolderListEnterMultipleAndMissingFolder) {
  TempDir dir;
  ScriptedSink sink;
  const std::string f = dir.str();
  Touch(f + "/a.txt");
  Touch(f + "/b.txt");
  TTypedName in;
  in.Folder = f;
  in.FolderListFocused = true;
  in.FocusedFolder = f + "/sub";
  // The focused folder is returned although nothing is typed and "sub" was never created here.
  EXPECT_EQ(ResolveTypedName(in).NewFolder, f + "/sub");

  in = TTypedName();
  in.Folder = f;
  in.Multiple = true;
  in.Typed = "a.txt";
  in.SelectedFiles = {f + "/a.txt", f + "/b.txt"};
  TTypedNameOutcome out = ResolveTypedName(in);
  EXPECT_TRUE(out.Close);
  // With several files selected the result repeats the typed text, while the list carries the full
  // paths.
  EXPECT_EQ(out.Result, "a.txt");
  EXPECT_EQ(out.ResultList, in.SelectedFiles);
  // A typed path wins over the highlighted file.
  Touch(f + "/c.txt");
  // The relative and the absolute spelling must both lead to the same full path.
  for (const std::string& typed : {std::string("c.txt"), f + "/c.txt"}) {
    in.Typed = typed;
    in.SelectedFiles = {f + "/a.txt"};
    out = ResolveTypedName(in);
    EXPECT_TRUE(out.Close);
    EXPECT_EQ(out.ResultList, std::vector<std::string>{f + "/c.txt"}) << typed;
  }

  // A typed folder that is missing is created only when the user says so; the browser stays open.
  in = TTypedName();
  in.Folder = f;
  in.Typed = "new/deeper/x.txt";
  sink.Answer(mrNo);
  out = ResolveTypedName(in);
  EXPECT_FALSE(out.Close);
  EXPECT_FALSE(fs::exists(f + "/new"));
  // Also proves that the calls above asked nothing, as the sink has been recording since the
  // start; it must hold before the first text is indexed.
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0], "Path does not exist\r\n" + f + "/new/deeper\r\n\r\nCreate?");
  sink.Answer(mrYes);
  in.OpenMode = true;
  out = ResolveTypedName(in);
  EXPECT_FALSE(out.Close) << "no such file to open there";
  EXPECT_TRUE(fs::is_directory(f + "/new/deeper"));
  EXPECT_EQ(out.NewFolder, f + "/new/deeper");
  // Saving goes on into the folder made on Yes, under the typed name.
  in.OpenMode = false;
  in.Typed = "made/y.txt";
  sink.Answer(mrYes);
  out = ResolveTypedName(in);
  EXPECT_TRUE(fs::is_directory(f + "/made"));
  EXPECT_TRUE(out.Close);
  EXPECT_EQ(out.Result, f + "/made/y.txt");
}

TEST(FileStatusTest, StatusAndTooLargeTexts) {
  TempDir dir;
  EXPECT_EQ(FileStatusText(dir.File("none.txt")), "-");
  Touch(dir.File("a.png"));
  const std::string status = FileStatusText(dir.File("a.png"), 3, 4);
  // Finding the text at position 0 makes this a prefix check; what lies between the name and the
  // dimensions is left open.
  EXPECT_EQ(status.rfind(" a.png, ", 0), 0u) << status;
  EXPECT_NE(status.find(", 3x4"), std::string::npos) << status;
  const std::string warning = TooLargeToPreviewText("/x/big.txt", 80000, 70000);
  EXPECT_EQ(warning.rfind("Warning! File too large to preview!\r\nFile: /x/big.txt\r\nSize: ", 0), 0u);
  EXPECT_NE(warning.find("Press F5 to preview\r\nPress F3 to open"), std::string::npos);
}

}  // namespace
