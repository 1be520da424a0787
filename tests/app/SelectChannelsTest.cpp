// The Select Channels dialog: its lines, which channels it lists, the selection
// buttons, and OK and Cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ControlIds.h"
#include "app/SelectChannelsDialog.h"
#include "app/WindowTemplates.h"
#include "app/ZentrelDlg.h"
#include "tests/app/FakeWindowSystem.h"

namespace zentrel::app {
namespace {

using testing::FakeWindow;
using testing::FakeWindowSystem;

// Checks the channel selection dialog by driving it through a fake window system. Rows of this
// type become a HeaderSet, which the fixture stores in the main dialog's conversion before it
// queues a script for the dialog and runs it modally. The script plays the user, and its last
// action decides the result. The lines and the selection are copied before the script acts, so a
// test can compare what was shown at first with the selection flags left afterwards. The flags
// live in the main dialog's conversion state, so each test sets them before the dialog runs.
struct Channel {
  std::int32_t channel;
  const char* name;
  std::int32_t freq;
  std::int32_t dataCount;  // the header's sample-count entry for the channel
};

// The channel count is the number of rows, so two rows for one channel count twice and give two
// headers. Their sample count shares one entry, in which the later row's value stands.
HeaderSet MakeHeaders(const std::vector<Channel>& channels) {
  HeaderSet headers;
  headers.fileHeader.setSlowChannelCount(static_cast<std::int32_t>(channels.size()));
  for (const Channel& c : channels) {
    SlowChannelHeader header;
    header.setChannel(c.channel);
    header.setName(c.name);
    header.setFreq(c.freq);
    headers.slowHeaders.push_back(header);
    // The table is indexed by channel number, so a row such as -1 has no entry to write. Its
    // header is added all the same, which lets a test confront the dialog with a channel whose
    // count cannot be looked up.
    if (c.channel >= 0 && c.channel < kDataCountEntries) {
      headers.fileHeader.setSlowChannelDataCount(c.channel, c.dataCount);
    }
  }
  return headers;
}

// Walks the flags upwards, so the result is in ascending channel order whatever order the dialog
// listed the channels in.
std::vector<int> SelectedChannels(const ConversionState& state) {
  std::vector<int> channels;
  for (int c = 0; c < ConversionState::kChannels; ++c) {
    if (state.selected[static_cast<std::size_t>(c)]) {
      channels.push_back(c);
    }
  }
  return channels;
}

// Channels are numbered from zero inside and from one on screen, with zeros in front up to three
// digits: 8 gives "009", 99 gives "100".
TEST(ChannelLine, NumbersCountFromOneWithAtLeastThreeDigits) {
  const std::pair<int, const char*> cases[] = {{0, "Channel 001"},  {8, "Channel 009"},  {9, "Channel 010"},
                                               {98, "Channel 099"}, {99, "Channel 100"}, {211, "Channel 212"}};
  for (const auto& [channel, start] : cases) {
    // Twelve characters hold "Channel " (8), three digits and one blank. The blank proves that no
    // further digit follows the number.
    const std::string line = ChannelLine(channel, "FP", 1000);
    EXPECT_EQ(line.substr(0, 12), std::string(start) + " ") << channel;
  }
  EXPECT_EQ(ChannelLine(0, "FP01", 1000), "Channel 001     Name = FP01     Freq = 1000 Hz");
  EXPECT_EQ(ChannelLine(41, "hippocampus L", 500), "Channel 042     Name = hippocampus L     Freq = 500 Hz");
  // An empty name keeps the blank after the equals sign and the five separating blanks, and a
  // negative frequency is printed as it is.
  EXPECT_EQ(ChannelLine(150, "", -5), "Channel 151     Name =      Freq = -5 Hz");
}

class SelectChannelsTest : public ::testing::Test {
 protected:
  // Runs the dialog with a script and returns its result.
  int Run(const HeaderSet& headers, std::function<void(FakeWindow&)> script) {
    // The dialog receives only the main dialog, so the headers have to be in its conversion before
    // the modal run fills the list.
    main.Conversion().Headers() = headers;
    CSelectDlg dialog(system, main);
    system.dialogScripts[ids::kSelectChannelsDialog].push_back(
        [&, script](FakeWindow& window) {
          // Taken before the script runs, because the script may change the selection or end the
          // dialog.
          lines = window.Control(ids::kChannelList).items;
          shownSelection = window.SelectedListItems(ids::kChannelList);
          script(window);
        });
    const int result = system.RunModal(SelectChannelsTemplate(), dialog, nullptr);
    listChannels = dialog.ListChannels();
    return result;
  }

  FakeWindowSystem system;
  ZentrelDlg main{system};  // holds the headers and the flags; its window is not opened
  ConversionState& state = main.Conversion().State();
  std::vector<std::string> lines;
  std::vector<int> shownSelection;
  // Maps a line's position in the list to its channel number; copied from the dialog after each
  // run.
  std::array<std::int32_t, ConversionState::kChannels> listChannels{};
};

TEST_F(SelectChannelsTest, ListsOnlyChannelsWithSamplesWithinTheCountTable) {
  // Three rows must drop out for their number (-1, 212 and 250) and one for its zero sample count
  // (3). The others are deliberately not in ascending order, to show that the list keeps the order
  // of the headers.
  const HeaderSet headers = MakeHeaders({{0, "FP01", 1000, 5},
                                         {3, "empty", 1000, 0},
                                         {250, "far", 1000, 9},
                                         {99, "FP100", 1000, 1},
                                         {-1, "negative", 1000, 1},
                                         {5, "FP06", 2500, 7},
                                         {211, "last", 1000, 1},
                                         {212, "beyond", 1000, 1}});
  state.selected.fill(false);
  state.selected[0] = true;
  state.selected[5] = true;
  state.selected[211] = true;
  // Flagged but without samples: the flag must neither bring the channel into the list nor shift
  // the selected positions.
  state.selected[3] = true;
  ASSERT_EQ(Run(headers, [](FakeWindow& w) { w.PressEscape(); }), kResultCancel);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Channel 001     Name = FP01     Freq = 1000 Hz",
                       "Channel 100     Name = FP100     Freq = 1000 Hz",
                       "Channel 006     Name = FP06     Freq = 2500 Hz",
                       "Channel 212     Name = last     Freq = 1000 Hz",
                   }));
  EXPECT_EQ(shownSelection, (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(listChannels[0], 0);
  EXPECT_EQ(listChannels[1], 99);
  EXPECT_EQ(listChannels[2], 5);
  EXPECT_EQ(listChannels[3], 211);
  // Position 4 lies past the last line and holds 0, the same value as an entry for channel 0, so
  // the map alone does not tell where the list ends.
  EXPECT_EQ(listChannels[4], 0);
}

TEST_F(SelectChannelsTest, OkWritesTheChoiceBackAndDeselectsUnlistedChannels) {
  const HeaderSet headers = MakeHeaders({{0, "A", 1000, 1}, {1, "B", 1000, 1}, {2, "C", 1000, 0}, {7, "D", 1000, 1}});
  // With every flag set beforehand, a channel missing from the result must have been cleared by
  // OK.
  state.selected.fill(true);
  const int result = Run(headers, [](FakeWindow& w) {
    EXPECT_TRUE(w.ToggleListItem(ids::kChannelList, 0));  // deselect channel 0
    w.Click(ids::kOK);
  });
  EXPECT_EQ(result, kResultOK);
  // Channel 2 has no samples and channels 8.. have no header: all cleared.
  EXPECT_EQ(SelectedChannels(state), (std::vector<int>{1, 7}));
}

TEST_F(SelectChannelsTest, OkWithNothingSelectedSelectsTheFirstListedChannel) {
  const HeaderSet headers = MakeHeaders({{4, "A", 1000, 0}, {6, "B", 1000, 1}, {2, "C", 1000, 1}});
  state.selected.fill(true);
  Run(headers, [](FakeWindow& w) {
    w.Click(ids::kDeselectAll);
    w.PressEnter();
  });
  // Channel 4 has the first header but no samples, and channel 2 has the lowest number but the
  // second line. Only channel 6, on the first line, meets the rule.
  EXPECT_EQ(SelectedChannels(state), (std::vector<int>{6}));
}

TEST_F(SelectChannelsTest, CancelEscapeAndTheCloseBoxLeaveTheFlagsUnchanged) {
  const HeaderSet headers = MakeHeaders({{0, "A", 1000, 1}, {1, "B", 1000, 1}, {9, "C", 1000, 1}});
  const std::function<void(FakeWindow&)> endings[] = {
      [](FakeWindow& w) { w.Click(ids::kCancel); },
      [](FakeWindow& w) { w.PressEscape(); },
      [](FakeWindow& w) { w.PostClose(); },
  };
  for (const auto& end : endings) {
    state.selected.fill(false);
    state.selected[1] = true;
    // No header names channel 500, so a write-back as on OK would clear it. Its survival shows
    // that these endings leave even unlisted flags alone.
    state.selected[500] = true;
    const int result = Run(headers, [&end](FakeWindow& w) {
      w.Click(ids::kSelectAll);
      w.Click(ids::kInvertSelection);
      w.ToggleListItem(ids::kChannelList, 2);
      end(w);
    });
    EXPECT_EQ(result, kResultCancel);
    EXPECT_EQ(SelectedChannels(state), (std::vector<int>{1, 500}));
  }
}

TEST_F(SelectChannelsTest, SelectAllDeselectAllAndInvertWorkOnEveryLine) {
  const HeaderSet headers =
      MakeHeaders({{0, "A", 1000, 1}, {1, "B", 1000, 1}, {2, "C", 1000, 1}, {3, "D", 1000, 1}, {4, "E", 1000, 1}});
  state.selected.fill(false);
  state.selected[1] = true;
  state.selected[3] = true;
  struct Step {
    int button;
    std::vector<int> expected;
  };
  // The steps build on each other, starting from {1, 3}. Inverting twice restores a selection, and
  // inverting turns a full list into an empty one and back.
  const Step steps[] = {
      {ids::kInvertSelection, {0, 2, 4}},        {ids::kInvertSelection, {1, 3}},
      {ids::kSelectAll, {0, 1, 2, 3, 4}},        {ids::kInvertSelection, {}},
      {ids::kSelectAll, {0, 1, 2, 3, 4}},        {ids::kDeselectAll, {}},
      {ids::kInvertSelection, {0, 1, 2, 3, 4}},
  };
  Run(headers, [&](FakeWindow& w) {
    EXPECT_EQ(w.SelectedListItems(ids::kChannelList), (std::vector<int>{1, 3}));
    for (const Step& step : steps) {
      w.Click(step.button);
      EXPECT_EQ(w.SelectedListItems(ids::kChannelList), step.expected) << "after button " << step.button;
    }
    w.Click(ids::kCancel);
  });
}

TEST_F(SelectChannelsTest, TwoHeadersOfOneChannelGiveTwoLinesThatBothStandForIt) {
  const HeaderSet headers = MakeHeaders({{4, "first", 1000, 1}, {8, "other", 1000, 1}, {4, "second", 1000, 1}});
  state.selected.fill(false);
  state.selected[4] = true;
  Run(headers, [](FakeWindow& w) {
    EXPECT_EQ(w.SelectedListItems(ids::kChannelList), (std::vector<int>{0, 2}));
    w.Click(ids::kDeselectAll);
    // Only the second line of channel 4 is selected now. The deselected first line must not clear
    // the flag again: one selected line is enough for the channel.
    w.ToggleListItem(ids::kChannelList, 2);
    w.Click(ids::kOK);
  });
  EXPECT_EQ(lines.size(), 3u);
  EXPECT_EQ(SelectedChannels(state), (std::vector<int>{4}));
}

TEST_F(SelectChannelsTest, AFileWithoutSlowChannelsEndsTheDialogAtOnce) {
  const HeaderSet headers = MakeHeaders({});
  state.selected.fill(false);
  state.selected[2] = true;
  // Set up by hand instead of through Run, which would queue a script for a dialog that never gets
  // as far as running one.
  main.Conversion().Headers() = headers;
  CSelectDlg dialog(system, main);
  // No script: the dialog must end before the user could act.
  EXPECT_EQ(system.RunModal(SelectChannelsTemplate(), dialog, nullptr), 0);
  // The rule that selects the first listed channel when nothing is chosen must not apply here: the
  // flags stay as they were, and no message appears.
  EXPECT_EQ(SelectedChannels(state), (std::vector<int>{2}));
  EXPECT_TRUE(system.messages.empty());
}

TEST_F(SelectChannelsTest, AFailedAppendReportsOnceAndKeepsThePartialList) {
  const HeaderSet headers = MakeHeaders({{0, "A", 1000, 1}, {1, "B", 1000, 1}, {2, "C", 1000, 1}});
  // Room for two lines, so appending the third channel fails.
  system.listBoxCapacity = 2;
  state.selected.fill(false);
  // Channel 2 is flagged but its line could not be added. OK therefore treats it like any unlisted
  // channel and clears it, while Select All takes the two lines that exist.
  state.selected[2] = true;
  Run(headers, [](FakeWindow& w) {
    w.Click(ids::kSelectAll);
    w.Click(ids::kOK);
  });
  EXPECT_EQ(system.MessageTexts(), (std::vector<std::string>{"Unknown error initializing channel list!"}));
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(SelectedChannels(state), (std::vector<int>{0, 1}));
}

}  // namespace
}  // namespace zentrel::app
