// Status line, progress bar and the locked control set.
#include "app/ProgressStatus.h"

#include "app/ControlIds.h"
#include "app/WindowTemplates.h"

namespace zentrel::app {

namespace {

constexpr int kLockedControls[] = {ids::kLoadFile,    ids::kSelectChannels,       ids::kConvertAndSave,
                                   ids::kHeadstageDC, ids::kHeadstageStandardAC, ids::kHeadstageVlsiAC,
                                   ids::kPresetList};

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
  for (int id : kLockedControls) {
    window_->Enable(id, false);
  }
  window_->RepaintNow();
}

void ProgressStatus::UnlockWorkControls(bool presetListEnabled) {
  if (window_ == nullptr) {
    return;
  }
  for (int id : kLockedControls) {
    window_->Enable(id, id == ids::kPresetList ? presetListEnabled : true);
  }
}

}  // namespace zentrel::app
