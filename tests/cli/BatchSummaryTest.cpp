// The line that ends a batch: the count of successes as always, and the skipped
// files only when there were some.
#include <gtest/gtest.h>

#include <string>

#include "cli/AlignFiles.h"

namespace zentrel::cli {
namespace {

TEST(BatchSummary, SaysHowManyWereSkippedOnlyWhenSomeWere) {
  const struct {
    int successes;
    int files;
    int skipped;
    const char* line;
  } cases[] = {
      {3, 3, 0, "3 of 3 files were processed successfully."},
      {1, 2, 0, "1 of 2 files were processed successfully."},
      {3, 3, 3, "3 of 3 files were skipped (already converted)."},
      {3, 3, 1, "3 of 3 files were processed successfully; 1 of them was skipped (already converted)."},
      {2, 4, 2, "2 of 4 files were processed successfully; 2 of them were skipped (already converted)."},
      {3, 4, 2, "3 of 4 files were processed successfully; 2 of them were skipped (already converted)."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BatchSummary(c.successes, c.files, c.skipped), c.line);
  }
}

}  // namespace
}  // namespace zentrel::cli
