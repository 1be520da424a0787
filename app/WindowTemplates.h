// The templates of the three windows: the main window (131), the Select Channels
// dialog (130) and the About box (100).
#pragma once

#include "app/DialogTemplate.h"

namespace zentrel::app {

const DialogTemplate& MainWindowTemplate();
const DialogTemplate& SelectChannelsTemplate();
const DialogTemplate& AboutTemplate();

// Where the main window places its progress bar, in pixels of its client area.
inline constexpr PixelRect kProgressBarRect{25, 360, 740, 25};

}  // namespace zentrel::app
