// The real Qt window on the offscreen platform: loading a generated file through
// the (answered) open dialog, converting it, Select Channels, the About box, the
// keys and the processing-completed signal. Writes pictures of the windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>
#include <cmath>
#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/ControlIds.h"
#include "app/WindowTemplates.h"
#include "app/ZentrelDlg.h"
#include "app/qt/AppIcon.h"
#include "app/qt/ProcessingCompletedSignal.h"
#include "app/qt/QtDialog.h"
#include "app/qt/QtWindowSystem.h"
#include "tests/app/FakeWindowSystem.h"
#include "tests/app/Fixtures.h"
#include "tools/icon/IconRaster.h"

namespace zentrel::app {
namespace {

// A missing control and one of another type both give null, reported with the control's and the
// window's ids. EXPECT is used because ASSERT cannot be used in a function that returns a value,
// so a caller that needs the pointer has to check it itself.
template <typename Widget>
Widget* ControlOf(const QtDialog& dialog, int id) {
  auto* widget = qobject_cast<Widget*>(dialog.Control(id));
  EXPECT_NE(widget, nullptr) << "control " << id << " in window " << dialog.ResourceId();
  return widget;
}

// This reads the text the dialog keeps for the control, which can be longer than what is on the
// screen: a label that shortens a long path still gives the whole path here.
std::string TextOf(const QtDialog& dialog, int id) { return dialog.Text(id); }

void SavePicture(QWidget& widget, const char* name) {
  const QString folder = QStringLiteral(ZENTREL_SCREENSHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString path = folder + QLatin1Char('/') + QLatin1String(name);
  EXPECT_TRUE(widget.grab().save(path, "PNG")) << path.toStdString();
}

// Drives the main window with a script per window, answering message boxes and
// the open dialog. A window left open by its script fails the test and is ended.
class QtWindowTest : public ::testing::Test {
 protected:
  QtWindowTest() {
    // Each message is recorded for the test to compare later. A box with just an OK button is
    // answered OK and any other is answered Yes, so no test stops at a question.
    system.messageBoxHook = [this](const std::string& text, MessageButtons buttons) {
      messages.push_back(text);
      return buttons == MessageButtons::OK ? MessageAnswer::OK : MessageAnswer::Yes;
    };
    system.fileDialogHook = [this](const FileOpenRequest& request) {
      requests.push_back(request);
      // Answers are used up in the order they were queued. A request without one fails the test
      // but still gets an empty result, so the code that opened the dialog can return and the
      // window can be ended.
      if (fileAnswers.empty()) {
        ADD_FAILURE() << "unanswered open dialog";
        return FileOpenResult{};
      }
      FileOpenResult answer = fileAnswers.front();
      fileAnswers.erase(fileAnswers.begin());
      return answer;
    };
    system.dialogShownHook = [this](QtDialog& dialog) {
      auto script = scripts.find(dialog.ResourceId());
      if (script == scripts.end() || !script->second) {
        ADD_FAILURE() << "no script for window " << dialog.ResourceId();
        // Without a script nobody would close this window, and its modal loop would keep the test
        // waiting, so it is ended here after the failure is recorded.
        dialog.EndDialog(kResultCancel);
        return;
      }
      // The script is taken out of the map before it runs. A script may open another window, which
      // enters this hook again and changes the map while the first script is still running. It
      // also means that a script serves one showing, so an empty map at the end tells that each
      // script was started.
      const auto run = std::move(script->second);
      scripts.erase(script);
      run(dialog);
    };
  }

  // Runs the main window until it ends; a guard ends it should the script hang.
  void RunMainWindow() {
    ZentrelDlg window(system);
    dlg = &window;
    QTimer guard;
    // The guard fires from the event loop of the modal window, so it helps when a script returns
    // without ending the window. It goes out of scope with this function and cannot reach into a
    // later test.
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [this] {
      ADD_FAILURE() << "the main window did not end";
      QApplication::closeAllWindows();
      // Closing all windows may already have ended the main window, so it is looked up again and
      // ended directly only if it is still there.
      if (system.MainWindow() != nullptr) {
        system.MainWindow()->EndDialog(kResultCancel);
      }
    });
    guard.start(60000);
    system.RunModal(MainWindowTemplate(), window, nullptr);
    // The dialog is a local of this function, so the pointer is cleared before the object it
    // refers to is gone.
    dlg = nullptr;
  }

  // Members are destroyed in reverse order, so the folder outlives the window system declared
  // after it, and files are not removed while that still exists.
  testing::ScratchFolder folder;
  QtWindowSystem system;
  ZentrelDlg* dlg = nullptr;
  // Scripts are keyed by the window's resource id and must be filled in before RunMainWindow(),
  // because the main window's own script is looked up as soon as that window is shown.
  std::map<int, std::function<void(QtDialog&)>> scripts;
  std::vector<std::string> messages;
  std::vector<FileOpenRequest> requests;
  std::vector<FileOpenResult> fileAnswers;
};

TEST_F(QtWindowTest, LoadsConvertsAndSelectsChannelsAndPicturesTheWindows) {
  gen::RecordingPlan plan = testing::ShortRecording({{0, "FP01", 1000}, {1, "FP02", 1000}, {2, "WIDE", 5000}});
  const std::string path = testing::WriteFixture(plan, folder.Path("rec.kdr"));
  fileAnswers.push_back(testing::OneFile(path));

  // The three flags are set at the end of their scripts. A failed ASSERT leaves a script early
  // without ending the test, and its flag then stays false.
  bool mainDone = false;
  bool selectDone = false;
  bool aboutDone = false;
  // The rows are copied out while Select Channels is open and compared after the main window has
  // ended, when its list can no longer be asked.
  std::vector<std::string> listLines;
  std::vector<int> listSelection;

  scripts[ids::kSelectChannelsDialog] = [&](QtDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Select Channels");
    auto* list = ControlOf<QListWidget>(dialog, ids::kChannelList);
    ASSERT_NE(list, nullptr);
    for (int row = 0; row < list->count(); ++row) {
      listLines.push_back(list->item(row)->text().toStdString());
      if (list->item(row)->isSelected()) {
        listSelection.push_back(row);
      }
    }
    SavePicture(dialog, "select-channels.png");
    // Selecting all and then inverting must leave nothing selected, whatever was selected at
    // first. The click on the third row then starts from a known, empty selection.
    ControlOf<QPushButton>(dialog, ids::kSelectAll)->click();
    ControlOf<QPushButton>(dialog, ids::kInvertSelection)->click();
    EXPECT_TRUE(list->selectedItems().isEmpty());
    // Item views take mouse events on their viewport, and visualItemRect() is given in the
    // viewport's coordinates, so the click is sent there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    EXPECT_TRUE(list->item(2)->isSelected());
    ControlOf<QPushButton>(dialog, ids::kOK)->click();
    selectDone = true;
  };
  scripts[ids::kAboutDialog] = [&](QtDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle().toStdString(), "About Zentrel");
    std::vector<std::string> texts;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
      texts.push_back(label->text().toStdString());
    }
    for (const char* expected : {"Kaldris Field Potential Time Alignment Utility", "Version 2.0.0", "February 1, 2012"}) {
      EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    }
    SavePicture(dialog, "about.png");
    QTest::keyClick(&dialog, Qt::Key_Escape);
    aboutDone = true;
  };
  scripts[ids::kMainDialog] = [&](QtDialog& main) {
    EXPECT_EQ(main.windowTitle().toStdString(), "Kaldris FP Time Alignment Utility");
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(main.minimumSize(), main.maximumSize());
    EXPECT_FALSE(main.windowIcon().isNull());
    EXPECT_EQ(TextOf(main, ids::kFileLabel), "(no file loaded)");
    // The idle status line holds a single space, not an empty text.
    EXPECT_EQ(TextOf(main, ids::kStatusLine), " ");
    EXPECT_FALSE(main.Control(ids::kConvertAndSave)->isEnabled());
    EXPECT_FALSE(main.Control(ids::kSelectChannels)->isEnabled());
    EXPECT_EQ(main.focusWidget(), main.Control(ids::kLoadFile));
    EXPECT_EQ(ControlOf<QComboBox>(main, ids::kPresetList)->currentIndex(), 0);
    EXPECT_EQ(ControlOf<QLineEdit>(main, ids::kLowpassFreq)->text().toStdString(), "170.00");
    EXPECT_FALSE(main.Control(ids::kLowpassFreq)->isEnabled());
    SavePicture(main, "main-window-start.png");

    // The click returns after the open dialog has been answered by the hook and the file has been
    // loaded, so the results can be checked on the next line without waiting.
    ControlOf<QPushButton>(main, ids::kLoadFile)->click();
    EXPECT_EQ(TextOf(main, ids::kFileLabel), "rec.kdr");
    EXPECT_EQ(TextOf(main, ids::kStatusLine), "Ready");
    EXPECT_TRUE(main.Control(ids::kConvertAndSave)->isEnabled());
    EXPECT_TRUE(main.Control(ids::kSelectChannels)->isEnabled());

    ControlOf<QPushButton>(main, ids::kConvertAndSave)->click();
    EXPECT_EQ(TextOf(main, ids::kStatusLine), "Ready");
    EXPECT_EQ(ControlOf<QProgressBar>(main, ids::kProgressBar)->value(), 100);
    EXPECT_TRUE(main.Control(ids::kLoadFile)->isEnabled());
    EXPECT_TRUE(main.Control(ids::kPresetList)->isEnabled());
    // Qt keeps override cursors on a stack and returns null when it is empty. This shows that a
    // cursor set during the conversion was taken back as often as it was set.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    SavePicture(main, "main-window.png");

    // The click opens a modal window and returns after that window's script has pressed OK; F1
    // does the same with the About box. Escape has to come last, because it ends the main window
    // itself.
    ControlOf<QPushButton>(main, ids::kSelectChannels)->click();
    QTest::keyClick(&main, Qt::Key_F1);
    QTest::keyClick(&main, Qt::Key_Escape);
    mainDone = true;
  };

  RunMainWindow();
  EXPECT_TRUE(mainDone);
  EXPECT_TRUE(selectDone);
  EXPECT_TRUE(aboutDone);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].multipleSelection);
  const std::string output = folder.Path("rec-aligned.kdr");
  // Comparing the whole list also proves that no other message appeared. The output stands beside
  // the input, with "-aligned" put before the extension: rec.kdr gives rec-aligned.kdr.
  EXPECT_EQ(messages, (std::vector<std::string>{"Output file written as " + output + "."}));
  EXPECT_TRUE(testing::FileExists(output));
  EXPECT_EQ(listLines, (std::vector<std::string>{"Channel 001     Name = FP01     Freq = 1000 Hz",
                                                 "Channel 002     Name = FP02     Freq = 1000 Hz",
                                                 "Channel 003     Name = WIDE     Freq = 5000 Hz"}));
  // The two 1000 Hz channels are selected from the start and the 5000 Hz one is not.
  EXPECT_EQ(listSelection, (std::vector<int>{0, 1}));
  EXPECT_TRUE(scripts.empty());
}

TEST_F(QtWindowTest, ControlsSitWhereTheTemplateSaysInThisFontsDialogUnits) {
  scripts[ids::kMainDialog] = [](QtDialog& main) {
    const DialogBaseUnits& units = main.BaseUnits();
    EXPECT_GT(units.averageCharWidth, 0);
    EXPECT_GT(units.charHeight, 0);
    EXPECT_EQ(main.width(), units.ToPixelsX(530));
    EXPECT_EQ(main.height(), units.ToPixelsY(244));
    for (const ControlTemplate& control : MainWindowTemplate().controls) {
      // Controls without an id cannot be looked up, and drop-down lists are left for the check
      // below because their template height is not the height on the screen.
      if (control.id == kNoId || control.kind == ControlKind::DropDownList) {
        continue;
      }
      const PixelRect r = units.ToPixels(control.x, control.y, control.width, control.height);
      EXPECT_EQ(main.Control(control.id)->geometry(), QRect(r.x, r.y, r.width, r.height)) << control.id;
    }
    // Drop-down lists keep the template's left, top and width; their height is the closed box.
    const PixelRect preset = units.ToPixels(186, 53, 151, 217);
    const QRect presetGeometry = main.Control(ids::kPresetList)->geometry();
    EXPECT_EQ(presetGeometry.topLeft(), QPoint(preset.x, preset.y));
    EXPECT_EQ(presetGeometry.width(), preset.width);
    // This rectangle is expected in plain pixels, not converted from dialog units, so it stays the
    // same whatever font the units come from.
    EXPECT_EQ(ControlOf<QProgressBar>(main, ids::kProgressBar)->geometry(), QRect(25, 360, 740, 25));

    // Tab order follows the template among the tab stops.
    std::vector<QWidget*> order;
    QWidget* widget = main.Control(ids::kLoadFile);
    for (int i = 0; i < 4; ++i) {
      order.push_back(widget);
      // The focus chain links every widget of the window in a ring, labels included, so those that
      // do not take focus by Tab are skipped. It is walked instead of pressing Tab because Convert
      // and Select Channels are disabled until a file is loaded, and the key would pass over them.
      widget = widget->nextInFocusChain();
      while (widget->focusPolicy() != Qt::StrongFocus && widget->focusPolicy() != Qt::WheelFocus) {
        widget = widget->nextInFocusChain();
      }
    }
    EXPECT_EQ(order, (std::vector<QWidget*>{main.Control(ids::kLoadFile), main.Control(ids::kConvertAndSave),
                                            main.Control(ids::kSelectChannels), main.Control(ids::kPresetList)}));
    QTest::keyClick(&main, Qt::Key_Escape);
  };
  RunMainWindow();
  EXPECT_TRUE(scripts.empty());
}

TEST_F(QtWindowTest, DropDownListsReportClosingAndKeyboardChoices) {
  scripts[ids::kMainDialog] = [](QtDialog& main) {
    auto* presets = ControlOf<QComboBox>(main, ids::kPresetList);
    auto* lowpass = ControlOf<QLineEdit>(main, ids::kLowpassFreq);
    presets->showPopup();
    presets->setCurrentIndex(8);
    // The filter fields are read after the list has closed, the moment at which a choice made in
    // an open list counts. Entry 8 sets the lowpass field to 292.00.
    presets->hidePopup();
    EXPECT_EQ(lowpass->text().toStdString(), "292.00");
    // An arrow key changes the choice without opening the list; it is taken too.
    presets->setFocus();
    QTest::keyClick(presets, Qt::Key_Up);
    EXPECT_EQ(presets->currentIndex(), 7);
    EXPECT_EQ(lowpass->text().toStdString(), "150.00");
    // The separator's pole list, once the separator is on.
    ControlOf<QAbstractButton>(main, ids::kSeparatorEnable)->click();
    auto* poles = ControlOf<QComboBox>(main, ids::kSeparatorPoles);
    EXPECT_TRUE(poles->isEnabled());
    EXPECT_EQ(poles->currentText().toStdString(), "4");
    // Arbitrary mode swaps what can be edited: the preset list is disabled and the lowpass field,
    // disabled while presets apply, is enabled.
    ControlOf<QAbstractButton>(main, ids::kArbitraryMode)->click();
    EXPECT_FALSE(presets->isEnabled());
    EXPECT_TRUE(lowpass->isEnabled());
    EXPECT_TRUE(ControlOf<QRadioButton>(main, ids::kArbitraryMode)->isChecked());
    EXPECT_FALSE(ControlOf<QRadioButton>(main, ids::kPredefinedMode)->isChecked());
    // Qt makes radio buttons with the same parent exclude each other unless they are grouped. The
    // headstage choice must survive a change of mode, so the two sets have to be kept apart.
    EXPECT_TRUE(ControlOf<QRadioButton>(main, ids::kHeadstageDC)->isChecked());
    QTest::keyClick(&main, Qt::Key_Escape);
  };
  RunMainWindow();
  EXPECT_TRUE(scripts.empty());
}

TEST_F(QtWindowTest, TheProcessingCompletedSignalShowsItsMessageAndClosesTheWindow) {
  ProcessingCompletedSignal signal([this] { system.DeliverProcessingCompleted(); });
  // This is asserted before the signal is raised, because the default action of SIGUSR1 is to end
  // the process, which would take the whole test run with it.
  ASSERT_TRUE(signal.Installed());
  // The script does not close the window. RunMainWindow() returns without a failure from its guard
  // only if the delivered signal ends the window.
  scripts[ids::kMainDialog] = [](QtDialog&) { std::raise(SIGUSR1); };
  RunMainWindow();
  EXPECT_EQ(messages, (std::vector<std::string>{"Processing n files completed."}));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(QtWindowTest, TheCloseBoxEndsTheProgramAndEnterOnAFocusedButtonClicksIt) {
  fileAnswers.push_back(FileOpenResult{});
  scripts[ids::kMainDialog] = [this](QtDialog& main) {
    main.Control(ids::kLoadFile)->setFocus();
    // The key is sent to the window and not to the button, so the recorded request shows that the
    // window passes Enter on to the button that has the focus. The empty answer loads no file, and
    // the window must stay open.
    QTest::keyClick(&main, Qt::Key_Return);
    EXPECT_EQ(requests.size(), 1u);  // Enter clicked "Load File..."
    EXPECT_TRUE(main.isVisible());
    main.close();
  };
  RunMainWindow();
  EXPECT_TRUE(scripts.empty());
}

TEST_F(QtWindowTest, ALongFileLabelKeepsItsPlaceAndBothEndsOfThePath) {
  scripts[ids::kMainDialog] = [](QtDialog& main) {
    auto* label = ControlOf<QLabel>(main, ids::kFileLabel);
    const QRect place = label->geometry();
    // The 60 filler letters make the path too long for the label. The dialog must return it whole,
    // while the label shows a shortened text that fits its unchanged width and keeps the first
    // folder and the file name.
    const std::string path = "/data/recordings/2012/february/rat-17/session-04/" + std::string(60, 'x') + "/tetrode-7.kdr";
    main.SetText(ids::kFileLabel, path);
    EXPECT_EQ(main.Text(ids::kFileLabel), path);
    EXPECT_EQ(label->geometry(), place);
    const QString shown = label->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/data"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("tetrode-7.kdr"))) << shown.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), place.width());
    QTest::keyClick(&main, Qt::Key_Escape);
  };
  RunMainWindow();
  EXPECT_TRUE(scripts.empty());
}

TEST(AppIcon, HasThreeSizesWithSomethingDrawn) {
  const QIcon icon = AppIcon();
  for (int size : {16, 32, 48}) {
    const QImage image = DrawAppIcon(size);
    EXPECT_EQ(image.size(), QSize(size, size));
    // The opaque sample is taken in the middle near the lower edge, at 8,14 in the 16 pixel
    // picture, so it also shows that the tile reaches almost to the border.
    EXPECT_EQ(qAlpha(image.pixel(size / 2, size - 2)), 255) << size;  // the tile is opaque inside
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;                 // rounded corner
    EXPECT_FALSE(icon.pixmap(size, size).isNull());
  }
}

// `zentrel FILE`: the real window shows with the file loaded, without the open dialog.
TEST_F(QtWindowTest, AFileNamedAtStartIsLoadedOnceTheWindowShows) {
  const std::string path = testing::WriteFixture(testing::ShortRecording({{0, "FP01", 1000}}), folder.Path("start.kdr"));
  bool looked = false;
  scripts[ids::kMainDialog] = [&](QtDialog& main) {
    looked = true;
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(TextOf(main, ids::kFileLabel), "start.kdr");
    EXPECT_TRUE(ControlOf<QPushButton>(main, ids::kConvertAndSave)->isEnabled());
    QTest::keyClick(&main, Qt::Key_Escape);
  };
  StartRequest start;
  start.files = {path};
  ZentrelApp app(system, start);
  // InitInstance() runs the main window itself and returns after the script has ended it, so
  // RunMainWindow() is not used here. The empty list of requests then proves that the file came
  // from the start request.
  EXPECT_EQ(app.InitInstance(), 0);
  EXPECT_TRUE(looked);
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(messages.empty());
}

// The .ico the Windows build draws without Qt is the picture Qt's painter draws:
// the same shapes, anti-aliased each its own way, so they differ only at edges.
TEST(AppIcon, TheWindowsIconIsThePictureQtDraws) {
  for (int size : {16, 48, 256}) {
    SCOPED_TRACE(size);
    // The conversion gives Qt's picture plain, not premultiplied, colours. Both pictures then go
    // through the same weighting by alpha below.
    const QImage qt = DrawAppIcon(size).convertToFormat(QImage::Format_RGBA8888);
    const icon::IconImage own = icon::RasterizeAppIcon(size);
    double difference = 0.0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const QColor a = QColor::fromRgba(qt.pixel(x, y));
        const std::uint8_t* b = own.Pixel(x, y);
        // Compared as drawn over black, so that hidden colours of clear pixels do not count.
        difference += std::abs(a.red() * a.alpha() / 255.0 - b[0] * b[3] / 255.0) +
                      std::abs(a.green() * a.alpha() / 255.0 - b[1] * b[3] / 255.0) +
                      std::abs(a.blue() * a.alpha() / 255.0 - b[2] * b[3] / 255.0) + std::abs(a.alpha() - b[3]);
      }
    }
    // The sum is divided by the four channels of each pixel, which gives a mean difference on the
    // scale of 0 to 255. At 16 pixels that is 1024 values, so the sum must stay below 4096.
    EXPECT_LT(difference / (4.0 * size * size), 4.0);
  }
}

// The scalable picture is the drawing of the pixel icons: the tile, the mark and
// the two traces of 49 points each, all inside the canvas.
TEST(AppIcon, TheScalablePictureHoldsTheSameDrawing) {
  QXmlStreamReader svg(QString::fromStdString(AppIconSvg(48)));
  std::map<std::string, int> elements;
  std::vector<int> tracePoints;
  while (!svg.atEnd()) {
    if (svg.readNext() != QXmlStreamReader::StartElement) {
      continue;
    }
    const std::string name = svg.name().toString().toStdString();
    ++elements[name];
    const QXmlStreamAttributes attributes = svg.attributes();
    if (name == "svg") {
      EXPECT_EQ(attributes.value(QStringLiteral("viewBox")).toString(), QStringLiteral("0 0 48 48"));
    }
    if (name == "rect") {
      EXPECT_EQ(attributes.value(QStringLiteral("fill")).toString(), QStringLiteral("#1d3b5c"));
    }
    if (name == "polyline") {
      const QStringList points = attributes.value(QStringLiteral("points")).toString().split(QLatin1Char(' '));
      tracePoints.push_back(static_cast<int>(points.size()));
      for (const QString& point : points) {
        const QStringList xy = point.split(QLatin1Char(','));
        // Splitting at single spaces gives an empty entry where two spaces meet, and that would
        // fail here, so the check also covers the form of the list.
        ASSERT_EQ(xy.size(), 2);
        for (const QString& coordinate : xy) {
          EXPECT_GE(coordinate.toDouble(), 0.0);
          EXPECT_LE(coordinate.toDouble(), 48.0);
        }
      }
    }
  }
  // The reader also counts as at its end after a syntax error, so a broken document would leave
  // the loop early and has to be told apart here.
  EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
  // The whole map is compared, so an element of any other kind fails the test as well as a wrong
  // count.
  EXPECT_EQ(elements, (std::map<std::string, int>{{"svg", 1}, {"rect", 1}, {"line", 1}, {"polyline", 2}}));
  EXPECT_EQ(tracePoints, (std::vector<int>{49, 49}));
}

TEST(NameFilters, ThePlatformFilterListBecomesQtFilters) {
  // The input is pairs of label and pattern split by bars, with a double bar at the end. The
  // pattern *.* becomes *, because Qt would take the dot literally and hide names without one.
  EXPECT_EQ(NameFiltersFrom("Kaldris Data Files (*.kdr)|*.kdr|All Files (*.*)|*.*||"),
            (std::vector<std::string>{"Kaldris Data Files (*.kdr)", "All Files (*)"}));
  // A label without a pattern gets its patterns appended in brackets, and the semicolons between
  // them become the spaces Qt expects.
  EXPECT_EQ(NameFiltersFrom("Text|*.txt;*.log||"), (std::vector<std::string>{"Text (*.txt *.log)"}));
}

}  // namespace
}  // namespace zentrel::app
