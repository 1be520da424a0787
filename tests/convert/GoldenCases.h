// The golden outputs of tests/golden/, built into the test program (so that it
// needs no source folder wherever it runs): each case's JSON text.
#pragma once

#include <string_view>
#include <vector>

namespace zentrel::test {

const std::vector<std::string_view>& GoldenCaseTexts();

}  // namespace zentrel::test
