// Status line, progress bar and the locked control set.
#include "app/ProgressStatus.h"

#include "app/ControlIds.h"
#include "app/WindowTemplates.h"

namespace zentrel::app {

namespace {

// Enabled again by UnlockWorkControls.
constexpr int kWorkControls[] = {ids::kLoadFile,          ids::kSelectChannels,    ids::kConvertAndSave,
                                 ids::kHeadstageDC,       ids::kHeadstageStandardAC, ids::kHeadstageVlsiAC,
                                 ids::kPredefinedMode,    ids::kArbitraryMode,     ids::kBreakoutBoard,
                                 ids::kSeparatorEnable,   ids::kPhaseOnly};
// Enabled again by the settings panel, as the preamplifier mode and the
// separator switch say.
constexpr int kDependentSettings[] = {ids::kPresetList,     ids::kHighpassType, ids::kHighpassPoles,
                                      ids::kHighpassFreq,   ids::kLowpassType,  ids::kLowpassPoles,
                                      ids::kLowpassFreq,    ids::kSeparatorType, ids::kSeparatorPoles,
                                      ids::kSeparatorFreq};

}  // namespace

void ProgressStatus::Create(DialogWindow& window) {
  window_ = &window;
  window.CreateProgressBar(ids::kProgressBar, kProgressBarRect);
  window.SetProgressRange(ids::kProgressBar, 1, 100);
}

// Before the window exists there is nothing to show.
void ProgressStatus::SetStatus(const std::string& text) {
  if (window_ != nullptr) {
    window_->SetText(ids::kStatusLine, text);
  }
}

void ProgressStatus::SetProgress(int position) {
  if (window_ != nullptr) {
    window_->SetProgressPosition(ids::kProgressBar, position);
  }
}

void ProgressStatus::LockWorkControls() {
  if (window_ == nullptr) {
    return;
  }
  locked_ = true;
  for (int id : kWorkControls) {
    window_->Enable(id, false);
  }
  for (int id : kDependentSettings) {
    window_->Enable(id, false);
  }
  window_->RepaintNow();
}

void ProgressStatus::UnlockWorkControls() {
  locked_ = false;
  if (window_ == nullptr) {
    return;
  }
  for (int id : kWorkControls) {
    window_->Enable(id, true);
  }
}

}  // namespace zentrel::app
