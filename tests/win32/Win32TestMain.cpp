// Runs the tests of the Win32 window. The window remembers its settings under
// %APPDATA%: each test gets a folder of its own there, removed after it, never
// the user's, so that no test starts with what an earlier one left.
#include <gtest/gtest.h>

#include "app/win32/WindowsApi.h"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "tests/support/ScratchFiles.h"

namespace {

class FreshApplicationData : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    folder_ = std::make_unique<zentrel::testing::ScratchFolder>();
    const std::wstring path = std::filesystem::path(folder_->Path("AppData")).wstring();
    ::SetEnvironmentVariableW(L"APPDATA", path.c_str());
  }
  void OnTestEnd(const ::testing::TestInfo&) override { folder_.reset(); }

 private:
  std::unique_ptr<zentrel::testing::ScratchFolder> folder_;
};

}  // namespace

int main(int argc, char* argv[]) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshApplicationData);
  return RUN_ALL_TESTS();
}
