#pragma once
// What the foundation needs of the main window and application shell. The shell installs its
// implementation at start-up; until then the stand-in below answers.
#include <cstdint>
#include <string>

class IShellServices {
public:
  virtual ~IShellServices() = default;
  // Redraws the start-up splash when it is shown.
  virtual void RepaintSplash() {}
  // Ends the program at once (after the fatal box's Abort); the open collection is not closed.
  virtual void HaltProgram();
  virtual std::string ProgramVersionTitle() { return "Korvantis 2008"; }
  // The build number and release date that the about box shows (the upgrade question names them).
  virtual std::string ProgramBuild() { return {}; }
  virtual std::string ProgramReleaseDate() { return {}; }
  // The main settings file "\bin\korvantis.ini" of the program folder.
  virtual std::string MainSettingsFileName();
  virtual bool MainSettingsReadOnly() { return false; }
  // "Debugging version" of the main settings ("System" section): extra reports for the developers.
  virtual bool DebuggingVersion() { return false; }
  // Base path (folder and name) of the open collection; empty when none is open.
  virtual std::string OpenCollectionBasePath() { return {}; }
  // Whether the main window exists (the status-bar hint needs it).
  virtual bool MainWindowExists() { return false; }
  // Puts a text into the status bar's hint line and redraws it; then TStatBar.ClearHint.
  virtual void SetHintLine(const std::string& text) {}
  // A download's progress (the status bar throttles it) and its end.
  virtual void DownloadProgress(std::int64_t total, std::int64_t received);
  virtual void DownloadDone() {}
  // A download that failed: one message naming the address (and why).
  virtual void DownloadError(const std::string& address);
  // "Browser " + the open collection's name (the browser window's placement name); empty when none.
  virtual std::string BrowserLayoutName() { return {}; }
  // Whether the open collection is marked as being in an older layout.
  virtual bool OpenCollectionOldFormat() { return false; }
  // Opens a file in the desktop's program for it (a finished activity report), after letting
  // pending messages be processed.
  virtual void OpenFileWithShell(const std::string& fileName);
  // The element window's deactivation guard (TElWind.LockDeactivation): sets it to value and tells
  // whether it changed; UnlockElementWindowDeactivation undoes exactly that.
  virtual bool LockElementWindowDeactivation(bool value) { return false; }
  virtual void UnlockElementWindowDeactivation(bool changed) {}
  // The element window puts the keyboard focus back on its default control (TElWind.SetDefaultFocus).
  virtual void SetElementWindowDefaultFocus() {}
  // A form is being destroyed: the main window forgets it as its remembered active form.
  virtual void FormDestroyed(const void* form) {}
  // The element the element window shows; -1 when there is no element window.
  virtual std::int32_t ShownElement() { return -1; }
  virtual std::string ElementCaption(std::int32_t element) { return "Element #" + std::to_string(element); }
};

IShellServices& ShellServices();
// Installs the shell's implementation; null restores the stand-in.
void SetShellServices(IShellServices* services);
// Replaces the stand-in itself; null restores the built-in one. The test programs put in one whose halt
// fails the running test, where the built-in one would end the test program with status 0.
void SetShellServicesStandIn(IShellServices* standIn);
