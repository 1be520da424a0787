// Runs the Qt window tests inside one QApplication, on the offscreen platform
// unless another one is asked for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>

namespace {

// The window remembers its settings: each test's go to a folder of its own,
// removed after the test, never to the user's, and no test starts with what an
// earlier one left.
class FreshConfigFolder : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    folder_ = std::make_unique<QTemporaryDir>();
    if (!folder_->isValid()) {
      ADD_FAILURE() << "no temporary folder for the settings";
      return;
    }
    qputenv("XDG_CONFIG_HOME", folder_->path().toLocal8Bit());
  }
  void OnTestEnd(const ::testing::TestInfo&) override { folder_.reset(); }

 private:
  std::unique_ptr<QTemporaryDir> folder_;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QTemporaryDir config;
  if (!config.isValid()) {
    return 1;
  }
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshConfigFolder);
  return RUN_ALL_TESTS();
}
