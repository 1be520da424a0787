// A child window that draws one chart (app/ResponseCharts.h) with GDI and GDI+:
// the title, the axes with their ticks, labels and titles, a grid, the series as
// smooth lines cut off at the plot's edges, and a legend.
#pragma once

#include "app/win32/WindowsApi.h"

#include "app/ResponseCharts.h"

namespace zentrel::app::win32 {

class PlotView {
 public:
  // A child of parent with this control id.
  PlotView(HWND parent, int id);
  ~PlotView();
  PlotView(const PlotView&) = delete;
  PlotView& operator=(const PlotView&) = delete;

  void Show(const Chart& chart);
  const Chart& Shown() const { return chart_; }
  HWND Handle() const { return hwnd_; }
  // The font for the texts (owned by the caller, which keeps it alive).
  void SetFont(HFONT font) { font_ = font; }
  // Draws the chart into dc, in rect (also used for screenshots and tests).
  void Draw(HDC dc, const RECT& rect) const;

  static void RegisterWindowClass(HINSTANCE instance);

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void Paint();

  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;
  Chart chart_;
};

}  // namespace zentrel::app::win32
