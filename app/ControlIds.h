// Numeric ids of the windows, their controls and the commands they answer.
#pragma once

namespace zentrel::app::ids {

// Window templates.
inline constexpr int kAboutDialog = 100;
inline constexpr int kSelectChannelsDialog = 130;
inline constexpr int kMainDialog = 131;
inline constexpr int kAppIcon = 128;

// Standard buttons.
inline constexpr int kOK = 1;
inline constexpr int kCancel = 2;

// Main window: file side.
inline constexpr int kLoadFile = 1003;
inline constexpr int kFileLabel = 1004;
inline constexpr int kConvertAndSave = 1009;
inline constexpr int kSelectChannels = 1012;
inline constexpr int kStatusLine = 1029;
inline constexpr int kProgressBar = 22;

// Main window: headstage coupling radios.
inline constexpr int kHeadstageDC = 1005;
inline constexpr int kHeadstageStandardAC = 1006;
inline constexpr int kHeadstageVlsiAC = 1010;

// Main window: preamplifier.
inline constexpr int kPresetList = 1020;
inline constexpr int kPredefinedMode = 1022;
inline constexpr int kArbitraryMode = 1023;
inline constexpr int kHighpassType = 1016;
inline constexpr int kLowpassType = 1015;
inline constexpr int kHighpassPoles = 1017;
inline constexpr int kLowpassPoles = 1018;
inline constexpr int kHighpassFreq = 1026;
inline constexpr int kLowpassFreq = 1025;

// Main window: breakout board and separator.
inline constexpr int kBreakoutBoard = 1021;
inline constexpr int kSeparatorEnable = 1028;
inline constexpr int kSeparatorType = 1019;
inline constexpr int kSeparatorPoles = 1024;
inline constexpr int kSeparatorFreq = 1027;

// Main window: the alignment keeps the recorded amplitudes (the phase method).
inline constexpr int kPhaseOnly = 1031;

// Main window: opens the Filter Response window.
inline constexpr int kFilterResponse = 1030;

// Select Channels dialog.
inline constexpr int kChannelList = 1018;
inline constexpr int kSelectAll = 5;
inline constexpr int kDeselectAll = 6;
inline constexpr int kInvertSelection = 7;

// System menu command of the About box, and its menu text.
inline constexpr int kAboutCommand = 16;
inline constexpr const char* kAboutMenuText = "&About Zentrel...";

// Context menu commands of the settings profiles and records, beside About; like
// system commands they keep their low four bits clear.
inline constexpr int kSaveSettingsCommand = 0x110;
inline constexpr int kLoadSettingsCommand = 0x120;
inline constexpr int kResetSettingsCommand = 0x130;
inline constexpr int kWriteRecordsCommand = 0x140;

}  // namespace zentrel::app::ids
