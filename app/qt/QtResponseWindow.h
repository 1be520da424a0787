// The Filter Response window on Qt Widgets and Qt Charts: a window of its own (not
// modal) with the gain and group delay plots and the delay table on one tab, the
// before/after preview on the second and the triggered averages on the third. It
// only draws what its logic hands it.
#pragma once

#include <QWidget>

#include "app/ResponseView.h"

// Puts the window's charts, labels and lists behind the ResponseView interface, so that the logic
// drives it without knowing Qt. Finished plots and pictures come in through the Show methods, and
// a stored ResponseViewEvents reference is the link back to the logic. Each tab has its own
// builder and its own group of pointers, which start as null. The inline accessors hand those
// pointers out as they are, so tests can read and operate the live widgets.
class QChart;
class QChartView;
class QCloseEvent;
class QComboBox;
class QLabel;
class QLineSeries;
class QLogValueAxis;
class QScatterSeries;
class QSlider;
class QTabWidget;
class QTableWidget;
class QValueAxis;

namespace zentrel::app {

// Being both a QWidget and a ResponseView lets one object live in Qt's parent tree while its user
// sees just the interface. Without Q_OBJECT it declares no signals or slots of its own.
class QtResponseWindow : public QWidget, public ResponseView {
 public:
  // QtWindowSystem::CreateResponseWindow calls this with a QtDialog as owner and returns null
  // instead of a window when there is none.
  QtResponseWindow(ResponseViewEvents& events, QWidget* owner);
  ~QtResponseWindow() override;

  // ResponseView
  void Show() override;
  ResponseTab CurrentTab() const override;
  void ShowResponse(const ResponsePlot& plot) override;
  void ShowPreview(const PreviewPicture& picture) override;
  void ShowAverage(const AveragePicture& picture) override;

  // The parts, for tests.
  QTabWidget* Tabs() const { return tabs_; }
  // The const covers the pointer alone: the caller gets a series it can modify, and a change to it
  // shows in the window.
  QLineSeries* ChainGainSeries() const { return chainGain_; }
  QLineSeries* NetGainSeries() const { return netGain_; }
  QLineSeries* ChainDelaySeries() const { return chainDelay_; }
  QLineSeries* NetDelaySeries() const { return netDelay_; }
  QLineSeries* OriginalSeries() const { return original_; }
  QLineSeries* AlignedSeries() const { return aligned_; }
  QLabel* Note() const { return note_; }
  QLabel* ResponseMessage() const { return responseMessage_; }
  QLabel* PreviewMessage() const { return previewMessage_; }
  QTableWidget* DelayTable() const { return table_; }
  QComboBox* ChannelList() const { return channelList_; }
  QComboBox* SpanList() const { return spanList_; }
  QSlider* TimeSlider() const { return slider_; }
  QChartView* GainView() const { return gainView_; }
  QChartView* PreviewView() const { return previewView_; }
  QComboBox* TriggerList() const { return triggerList_; }
  QComboBox* AverageChannelList() const { return averageChannelList_; }
  QComboBox* WindowList() const { return windowList_; }
  QLabel* AverageMessage() const { return averageMessage_; }
  QLabel* AverageCaption() const { return averageCaption_; }
  QLabel* AveragePeaks() const { return averagePeaks_; }
  QLineSeries* OriginalAverageSeries() const { return originalAverage_; }
  QLineSeries* AlignedAverageSeries() const { return alignedAverage_; }
  QScatterSeries* OriginalPeakSeries() const { return originalPeak_; }
  QScatterSeries* AlignedPeakSeries() const { return alignedPeak_; }
  QChartView* AverageView() const { return averageView_; }

 protected:
  // Qt calls this for a close from the title bar or from close(). An accepted close just hides a
  // widget unless WA_DeleteOnClose is set, so closed doesn't mean destroyed.
  void closeEvent(QCloseEvent* event) override;

 private:
  bool placed_ = false;
  QWidget* BuildResponseTab();
  QWidget* BuildPreviewTab();
  QWidget* BuildAverageTab();

  // Not owned: the object behind the reference has to outlive this window.
  ResponseViewEvents& events_;
  QTabWidget* tabs_ = nullptr;

  QLabel* note_ = nullptr;
  QLabel* responseMessage_ = nullptr;
  QChartView* gainView_ = nullptr;
  QChartView* delayView_ = nullptr;
  QLineSeries* chainGain_ = nullptr;
  QLineSeries* netGain_ = nullptr;
  QLineSeries* chainDelay_ = nullptr;
  QLineSeries* netDelay_ = nullptr;
  // A logarithmic axis can't show zero or negative values, so frequencies plotted against it must
  // be above zero. Gain and delay are separate charts with an axis each, so a change of range has
  // to reach both.
  QLogValueAxis* gainFrequency_ = nullptr;
  QLogValueAxis* delayFrequency_ = nullptr;
  QValueAxis* gainAxis_ = nullptr;
  QValueAxis* delayAxis_ = nullptr;
  QLabel* tableTitle_ = nullptr;
  QTableWidget* table_ = nullptr;

  QComboBox* channelList_ = nullptr;
  QComboBox* spanList_ = nullptr;
  QLabel* caption_ = nullptr;
  QLabel* previewMessage_ = nullptr;
  QChartView* previewView_ = nullptr;
  QLineSeries* original_ = nullptr;
  QLineSeries* aligned_ = nullptr;
  QValueAxis* timeAxis_ = nullptr;
  QValueAxis* valueAxis_ = nullptr;
  // QSlider counts in whole steps, so a fractional time needs converting in both directions.
  QSlider* slider_ = nullptr;

  QComboBox* triggerList_ = nullptr;
  QComboBox* averageChannelList_ = nullptr;
  QComboBox* windowList_ = nullptr;
  QLabel* averageCaption_ = nullptr;
  QLabel* averagePeaks_ = nullptr;
  QLabel* averageMessage_ = nullptr;
  QChartView* averageView_ = nullptr;
  QLineSeries* originalAverage_ = nullptr;
  QLineSeries* alignedAverage_ = nullptr;
  QLineSeries* triggerLine_ = nullptr;
  QScatterSeries* originalPeak_ = nullptr;
  QScatterSeries* alignedPeak_ = nullptr;
  QValueAxis* averageTimeAxis_ = nullptr;
  QValueAxis* averageValueAxis_ = nullptr;
};

}  // namespace zentrel::app
