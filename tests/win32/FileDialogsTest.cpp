// The system's open dialog: its filter, the names it leaves in its buffer, and a
// real dialog driven by a second thread as a user would fill it in, with several
// names beyond any code page and a buffer too small for them.
#include <gtest/gtest.h>

#include "app/win32/WindowsApi.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/win32/FileDialogs.h"
#include "app/win32/WideText.h"
#include "app/win32/Win32WindowSystem.h"
#include "platform/Platform.h"
#include "tests/support/ScratchFiles.h"

namespace zentrel::app::win32 {
namespace {

// A literal with its NULs, without the one that ends it.
template <std::size_t N>
std::wstring Pieces(const wchar_t (&text)[N]) {
  return std::wstring(text, N - 1);
}

TEST(FileDialogs, TheFilterListBecomesNulSeparatedPieces) {
  EXPECT_EQ(NativeFilter("Kaldris Data Files (*.kdr)|*.kdr|All Files (*.*)|*.*||"),
            Pieces(L"Kaldris Data Files (*.kdr)\0*.kdr\0All Files (*.*)\0*.*\0\0"));
  EXPECT_EQ(NativeFilter("Text|*.txt"), Pieces(L"Text\0*.txt\0\0"));
}

TEST(FileDialogs, TheNameBufferHoldsOnePathOrTheFolderAndEachName) {
  const wchar_t one[] = L"C:\\Daten\\Maus \u00c4\\a.kdr\0\0";
  EXPECT_EQ(PathsFromNameBuffer(one, sizeof one / sizeof one[0]),
            (std::vector<std::string>{"C:\\Daten\\Maus Ä\\a.kdr"}));
  const wchar_t several[] = L"C:\\Daten\\Maus \u00c4\0b \u20ac.kdr\0a.kdr\0\0";
  EXPECT_EQ(PathsFromNameBuffer(several, sizeof several / sizeof several[0]),
            (std::vector<std::string>{"C:\\Daten\\Maus Ä\\b €.kdr", "C:\\Daten\\Maus Ä\\a.kdr"}));
  const wchar_t root[] = L"C:\\\0x.kdr\0y.kdr\0\0";
  EXPECT_EQ(PathsFromNameBuffer(root, sizeof root / sizeof root[0]),
            (std::vector<std::string>{"C:\\x.kdr", "C:\\y.kdr"}));
  const wchar_t none[] = L"\0\0";
  EXPECT_TRUE(PathsFromNameBuffer(none, 2).empty());
}

// A user at the open dialog: waits for it, goes to the folder (its path typed
// into the name box, a combo box cmb13 or an edit edt1, and OK), then types the
// names and presses OK, at a user's pace. Whatever is still open a while later
// (a box the dialog showed) is cancelled until the dialog has returned, so that
// a test cannot hang.
class OpenDialogUser {
 public:
  OpenDialogUser(std::wstring folder, std::wstring names)
      : folder_(std::move(folder)), names_(std::move(names)), thread_([this] { Act(); }) {}
  ~OpenDialogUser() {
    returned_ = true;
    thread_.join();
  }
  bool Typed() const { return typed_; }

 private:
  // Waits up to seconds for the window, as long as the dialog has not returned.
  HWND Find(const wchar_t* title, double seconds) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!returned_ && std::chrono::steady_clock::now() < until) {
      HWND window = ::FindWindowW(L"#32770", title);
      if (window != nullptr && ::IsWindowVisible(window)) return window;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
  }

  bool Wait(double seconds) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!returned_ && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return !returned_;
  }

  static bool Type(HWND dialog, const std::wstring& text) {
    HWND box = ::GetDlgItem(dialog, 0x47c);
    if (box == nullptr) box = ::GetDlgItem(dialog, 0x480);
    if (box == nullptr) return false;
    ::SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
    return true;
  }

  void Act() {
    HWND dialog = Find(L"Open", 30.0);
    if (dialog == nullptr || !Wait(3.0) || !Type(dialog, folder_) || !Wait(2.0)) return;
    typed_ = Type(dialog, names_);
    while (Wait(3.0)) {
      if (HWND left = Find(nullptr, 0.1)) ::PostMessageW(left, WM_COMMAND, IDCANCEL, 0);
    }
  }

  std::wstring folder_;
  std::wstring names_;
  std::atomic<bool> typed_{false};
  std::atomic<bool> returned_{false};
  std::thread thread_;
};

FileOpenResult OpenAsTyped(const FileOpenRequest& request, const std::filesystem::path& folder,
                           const std::string& names, bool& typed) {
  OpenDialogUser user(folder.wstring(), Widen(names));
  const FileOpenResult chosen = RunOpenDialog(nullptr, request);
  typed = user.Typed();
  return chosen;
}

TEST(FileDialogs, TheRealOpenDialogReturnsSeveralNamesInUtf16) {
  Win32WindowSystem system;  // as in the program: COM and the common controls started
  ::zentrel::testing::ScratchFolder folder;
  const std::filesystem::path place = std::filesystem::path(folder.Folder()) / platform::PathFromUtf8("Maus Ä €");
  std::filesystem::create_directories(place);
  for (const char* name : {"a ä.kdr", "b €.kdr"}) {
    std::ofstream(place / platform::PathFromUtf8(name), std::ios::binary) << "KDR";
  }
  FileOpenRequest request;
  request.filter = "Kaldris Data Files (*.kdr)|*.kdr|All Files (*.*)|*.*||";
  request.defaultExtension = "kdr";
  request.multipleSelection = true;
  request.nameBufferSize = 0x20000;

  bool typed = false;
  const FileOpenResult chosen = OpenAsTyped(request, place, "\"b €.kdr\" \"a ä.kdr\"", typed);
  ASSERT_TRUE(typed);
  EXPECT_TRUE(chosen.confirmed);
  ASSERT_EQ(chosen.paths.size(), 2u);
  std::vector<std::string> names;
  for (const std::string& path : chosen.paths) {
    EXPECT_TRUE(std::filesystem::exists(platform::PathFromUtf8(path))) << path;
    names.push_back(platform::Utf8FromPath(platform::PathFromUtf8(path).filename()));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a ä.kdr", "b €.kdr"}));
  EXPECT_EQ(chosen.fileName, "");
}

}  // namespace
}  // namespace zentrel::app::win32
