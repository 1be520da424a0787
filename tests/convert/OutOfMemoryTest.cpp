// The three out-of-memory messages of the reference engine: a channel buffer, the
// first and the second work array that cannot be had. Each case runs in a child
// process whose address space is limited just enough for the allocations before
// the failing one.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "KdrTestSupport.h"
#include "RecordingFeedback.h"
#include "convert/Converter.h"
#include "tests/support/ReferenceEngine.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZENTREL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZENTREL_SANITIZED 1
#endif
#endif

namespace zentrel::test {
namespace {

// One timestamp tick per sample, so two short blocks far apart make a long channel.
constexpr std::uint32_t kSpan = 1u << 22;  // samples: an 8 MB buffer, 64 MB work arrays
constexpr std::uint64_t kMegabyte = 1u << 20;

std::uint64_t AddressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) {
      return std::stoull(line.substr(7)) * 1024;
    }
  }
  return 0;
}

// In the child: converts with only budget bytes of address space to spare and
// prints the messages; exits 0 when the run failed.
[[noreturn]] void ConvertWithin(const std::string& input, std::uint64_t budget) {
  RecordingFeedback feedback;
  Converter converter(feedback);
  // Only the reference engine holds whole channels and work arrays.
  converter.SetEngine(MakerFor(TestedEngine::Reference));
  converter.Settings() = NoFilters();  // the allocations do not depend on the chain
  if (converter.LoadFile(input) != 0) std::_Exit(2);
  const rlimit limit{AddressSpaceInUse() + budget, RLIM_INFINITY};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
  const int result = converter.ConvertFile(true);
  for (const std::string& message : feedback.messages) std::fprintf(stderr, "%s\n", message.c_str());
  // The child made its own scratch folder, which its exit would leave behind.
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(input).parent_path(), ignored);
  std::_Exit(result == -1 ? 0 : 1);
}

TEST(OutOfMemory, EachAllocationHasItsMessage) {
#ifdef ZENTREL_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve address space of their own";
#else
  // Each case in a fresh process: memory that earlier conversions' threads left to
  // the allocator would otherwise serve the buffers without new address space.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchFolder folder;
  gen::KdrBuilder builder;
  builder.fileHeader().setFastRate(1000);
  builder.AddSlowHeader(0, "A", 1000);
  builder.AddContinuousBlock(0, 0, TestSignal(10, 1));
  builder.AddContinuousBlock(0, kSpan - 10, TestSignal(10, 2));
  const std::string input = folder.Path("long.kdr");
  WriteFixture(builder, input);

  const std::uint64_t buffer = 2 * static_cast<std::uint64_t>(kSpan);
  const std::uint64_t workArray = 16 * static_cast<std::uint64_t>(kSpan);
  EXPECT_EXIT(ConvertWithin(input, buffer / 2), ::testing::ExitedWithCode(0),
              "^Error: out of memory \\(3\\)\n$");
  EXPECT_EXIT(ConvertWithin(input, buffer + workArray / 2), ::testing::ExitedWithCode(0),
              "^Error: out of memory \\(1\\)\n$");
  EXPECT_EXIT(ConvertWithin(input, buffer + workArray + workArray / 2), ::testing::ExitedWithCode(0),
              "^Error: out of memory \\(2\\)\n$");
  // With room for all three the same file converts.
  EXPECT_EXIT(ConvertWithin(input, buffer + 2 * workArray + 64 * kMegabyte), ::testing::ExitedWithCode(1), "");
#endif
}

}  // namespace
}  // namespace zentrel::test
