// The Select Channels dialog: lists the slow channels of the loaded file that
// have samples, shows the selected ones, and on OK writes the user's choice back
// into the selection flags. Cancel leaves the flags as they were.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/WindowSystem.h"
#include "convert/ConversionState.h"
#include "datafile/HeaderSet.h"

namespace zentrel::app {
class ZentrelDlg;
}

namespace zentrel::app {

// The list line of a slow channel: its number as users count it (from 1, three
// digits at least), its name and its rate.
std::string ChannelLine(std::int32_t channel, const std::string& name, std::int32_t freq);

class CSelectDlg : public DialogHandler {
 public:
  // mainWindow holds the loaded file's headers and the selection flags.
  CSelectDlg(WindowSystem& windowSystem, ZentrelDlg& mainWindow);

  void OnInitDialog(DialogWindow& window) override;
  void OnControlEvent(int id, ControlEvent event) override;
  void OnOK() override;
  void OnCancel() override;

  // The slow channel number shown at each list position.
  const std::array<std::int32_t, ConversionState::kChannels>& ListChannels() const { return listChannels; }

 private:
  int SlowChannelCount() const;
  const HeaderSet& Headers() const;
  ConversionState& State();

  WindowSystem& windowSystem_;
  ZentrelDlg& mainDlg;
  DialogWindow* window_ = nullptr;
  std::array<std::int32_t, ConversionState::kChannels> listChannels{};
};

}  // namespace zentrel::app
