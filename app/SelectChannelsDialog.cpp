// Filling the channel list, the selection buttons, and OK and Cancel.
#include "app/SelectChannelsDialog.h"

#include <algorithm>
#include <cstdio>

#include "app/ControlIds.h"
#include "app/ZentrelDlg.h"

namespace zentrel::app {

namespace {

// Channels beyond the header's sample-count table are never listed.
constexpr std::int32_t kLastListedChannel = 211;

}  // namespace

// The number is padded to three digits by the choice of format: channel 4 is shown as 005 and
// channel 41 as 042, while from 100 on the plain format is wide enough.
std::string ChannelLine(std::int32_t channel, const std::string& name, std::int32_t freq) {
  const std::int32_t number = channel + 1;
  const char* format = "Channel %d     Name = %s     Freq = %d Hz";
  if (number >= 1 && number <= 9) {
    format = "Channel 00%1d     Name = %s     Freq = %d Hz";
  } else if (number >= 10 && number <= 99) {
    format = "Channel 0%2d     Name = %s     Freq = %d Hz";
  }
  // The first call only measures, so a name of any length fits. The buffer has one byte more for
  // the terminator that snprintf writes, and the resize below takes it off again. A failed call
  // (negative length) ends as an empty line.
  const int length = std::snprintf(nullptr, 0, format, number, name.c_str(), freq);
  std::string line(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
  std::snprintf(line.data(), line.size(), format, number, name.c_str(), freq);
  line.resize(line.size() - 1);
  return line;
}

CSelectDlg::CSelectDlg(WindowSystem& windowSystem, ZentrelDlg& mainWindow)
    : windowSystem_(windowSystem), mainDlg(mainWindow) {}

const HeaderSet& CSelectDlg::Headers() const { return mainDlg.Conversion().Headers(); }

ConversionState& CSelectDlg::State() { return mainDlg.Conversion().State(); }

// The count in the file header and the number of headers held may differ. The smaller one is used
// and a negative count becomes 0, so callers can index slowHeaders with anything below the result.
int CSelectDlg::SlowChannelCount() const {
  const std::int32_t count = Headers().fileHeader.slowChannelCount();
  return std::clamp(count, 0, static_cast<std::int32_t>(Headers().slowHeaders.size()));
}

void CSelectDlg::OnInitDialog(DialogWindow& window) {
  window_ = &window;
  listChannels.fill(0);
  const int count = SlowChannelCount();
  if (count == 0) {
    window.EndDialog(0);
    return;
  }
  // position counts listed rows, not headers. With channels 0, 1 and 2 of which 1 has no samples,
  // rows 0 and 1 stand for channels 0 and 2; listChannels keeps that mapping for OnOK.
  std::size_t position = 0;
  for (int i = 0; i < count; ++i) {
    const SlowChannelHeader& header = Headers().slowHeaders[static_cast<std::size_t>(i)];
    const std::int32_t channel = header.channel();
    // The range test comes first because the channel number is used to look up the sample count
    // here and the selection flag below.
    if (channel < 0 || channel > kLastListedChannel || Headers().fileHeader.slowChannelDataCount(channel) == 0) {
      continue;
    }
    if (window.AppendListBox(ids::kChannelList, ChannelLine(channel, header.name(), header.freq())) < 0) {
      windowSystem_.MessageBox("Unknown error initializing channel list!", MessageButtons::OK);
      break;
    }
    listChannels[position] = channel;
    window.SetListBoxSelected(ids::kChannelList, static_cast<int>(position),
                              State().selected[static_cast<std::size_t>(channel)]);
    ++position;
  }
}

void CSelectDlg::OnControlEvent(int id, ControlEvent event) {
  if (event != ControlEvent::Clicked) {
    return;
  }
  const int count = SlowChannelCount();
  switch (id) {
    case ids::kSelectAll:
    case ids::kDeselectAll:
      for (int position = 0; position < count; ++position) {
        window_->SetListBoxSelected(ids::kChannelList, position, id == ids::kSelectAll);
      }
      break;
    case ids::kInvertSelection:
      for (int position = 0; position < count; ++position) {
        const bool selected = window_->IsListBoxSelected(ids::kChannelList, position);
        window_->SetListBoxSelected(ids::kChannelList, position, !selected);
      }
      break;
    default:
      break;
  }
}

void CSelectDlg::OnOK() {
  ConversionState& state = State();
  // All flags are cleared first, so a channel without a row in the list loses its selection too.
  state.selected.fill(false);
  const std::vector<int> chosen = window_->ListBoxSelection(ids::kChannelList, ConversionState::kChannels);
  // With nothing chosen the first listed channel is taken, so that OK still leaves one selected.
  if (chosen.empty()) {
    state.selected[static_cast<std::size_t>(listChannels[0])] = true;
  }
  for (int position : chosen) {
    if (position >= 0 && position < ConversionState::kChannels) {
      state.selected[static_cast<std::size_t>(listChannels[static_cast<std::size_t>(position)])] = true;
    }
  }
  window_->EndDialog(kResultOK);
}

void CSelectDlg::OnCancel() { window_->EndDialog(kResultCancel); }

}  // namespace zentrel::app
