// The file side of the main window: "Load File..." (one file, or a batch of up to
// 256 files converted with the current settings) and "Convert and Save File...".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/MessageSubject.h"
#include "app/ProgressStatus.h"
#include "app/SettingsPanel.h"
#include "app/WindowSystem.h"
#include "convert/ConversionFeedback.h"
#include "convert/Converter.h"

namespace zentrel::app {

inline constexpr int kMaxBatchFiles = 256;
inline constexpr int kFileNameBufferSize = 0x20000;  // characters for all chosen names
inline constexpr const char* kKdrFileFilter = "Kaldris Data Files (*.kdr)|*.kdr|All Files (*.*)|*.*||";

// Whether the chosen paths fit a name buffer of bufferSize characters as the
// open dialog fills it: one path with two terminating NULs, or the folder and
// each name with a NUL each, and a final NUL.
bool SelectionFitsNameBuffer(const std::vector<std::string>& paths, int bufferSize);

// Paths named on the command line as the open dialog returns its choice: full
// paths in the given order, and the file name of a single file.
FileOpenResult ChosenFromPaths(const std::vector<std::string>& paths, const std::string& currentFolder);

class FileLoader {
 public:
  // busy is what holds the busy cursor (the main window); subject is the file
  // the main window's messages name during a batch.
  FileLoader(WindowSystem& windowSystem, Converter& converter, ConversionFeedback& busy,
             ProgressStatus& progress, const SettingsPanel& panel, MessageSubject& subject);

  void Attach(DialogWindow& window) { window_ = &window; }

  // The per-file reset, which also forgets the shown file name and input path.
  void ResetFileState();

  void OnLoadFile();
  // The files named when the program started, taken exactly as if they had been
  // chosen in the open dialog of "Load File...". Returns what LoadChosen returns.
  int OnStartFiles(const std::vector<std::string>& paths);
  // The open dialog, then one file loaded or a batch run. 0 when a file was
  // loaded, a batch was run or declined; -1 when the dialog was cancelled or the
  // one chosen file could not be loaded.
  int LoadFile();
  // One chosen file loaded, or several offered as a batch; returns as LoadFile.
  int LoadChosen(const FileOpenResult& chosen);
  // Converts the first count of paths, one after the other, and reports how many
  // succeeded. Every message names the file it is about; a file whose output would
  // land on an earlier file's output or on an input of the batch is refused.
  void BatchProcess(const std::vector<std::string>& paths, int count);
  // Reads the frequency texts as a conversion would; false, with each bad text
  // reported, when one is bad.
  bool FrequenciesUsable();
  // Ends the lock of a conversion or batch, restoring the panel's own enabling.
  void UnlockWorkControls();
  void OnConvertAndSave();

  const std::string& ShownFileName() const { return shownFileName_; }

 private:
  // Forgets the loaded file, runs load, and shows what it left loaded.
  int LoadAndShow(const std::function<int()>& load);

  WindowSystem& windowSystem_;
  Converter& converter_;
  ConversionFeedback& busy_;
  ProgressStatus& progress_;
  const SettingsPanel& panel_;
  MessageSubject& subject_;
  DialogWindow* window_ = nullptr;
  std::string shownFileName_;
};

}  // namespace zentrel::app
