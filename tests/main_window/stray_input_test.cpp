// Keys and wheel turns meant for something else change nothing: Escape closes only the popup
// or dialog that is open, and the wheel over a picker scrolls the column unless the picker
// has the keyboard.
#include <functional>

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "tests/main_window/ui_test_support.h"
#include "tests/main_window/window_fixture.h"
#include "tests/model/model_fixture.h"
#include "tonal_dock/main_window/card_slot.h"
#include "tonal_dock/main_window/detail_column.h"
#include "tonal_dock/main_window/file_list_view.h"
#include "tonal_dock/main_window/main_window.h"
#include "tonal_dock/main_window/output_panel.h"
#include "tonal_dock/main_window/preset_menu.h"
#include "tonal_dock/main_window/preset_save_popover.h"
#include "tonal_dock/main_window/source_panel.h"
#include "tonal_dock/main_window/summary_view.h"
#include "tonal_dock/model/path_list.h"
#include "tonal_dock/preview/grading_panel.h"
#include "tonal_dock/preview/preview_pane.h"

namespace tonaldock::testing {
namespace {

namespace fs = std::filesystem;

class StrayInputTest : public WindowTest {
 protected:
  QListView* clipList() const { return window->sourcePanel()->fileList()->list(); }
};

// One notch of the wheel, downwards, over the middle of `widget`.
void turnWheel(QWidget* widget, int notches = -1) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &wheel);
}

// What a control shows as its value.
QString valueOf(QWidget* control) {
  if (auto* combo = qobject_cast<QComboBox*>(control)) return QString::number(combo->currentIndex());
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(control)) return spin->text();
  if (auto* slider = qobject_cast<QAbstractSlider*>(control)) return QString::number(slider->value());
  return {};
}

// Its row's label, for the trace.
QString nameOf(QWidget* control) {
  if (!control->accessibleName().isEmpty()) return control->accessibleName();
  for (auto* label : control->window()->findChildren<QLabel*>()) {
    if (label->buddy() == control) return label->text();
  }
  return valueOf(control) + QStringLiteral(" (") + control->metaObject()->className() +
         QStringLiteral(")");
}

// Every drop-down, spin box and slider of the output and grading panels: a wheel turn over it
// without the keyboard leaves the model as it was and scrolls the output column; with the
// keyboard it changes the value, as a picker should.
TEST_F(StrayInputTest, WheelOverAControlScrollsTheColumnUnlessTheControlHasTheKeyboard) {
  const auto cube = writeCube(temp / "luts" / "Look.cube");
  chooseFirstLUTIn(cube);
  ASSERT_FALSE(HasFatalFailure());
  // A text watermark brings its position, opacity and width rows.
  FilterSettings settings = model->filterSettings();
  settings.watermark = Watermark{.kind = WatermarkKind::text, .content = "VORSCHAU"};
  model->setFilterSettings(settings);

  for (const QSize size : {QSize(1320, 820), QSize(1024, 700)}) {
    window->resize(size);
    window->show();
    QApplication::setActiveWindow(window.get());
    QApplication::processEvents();

    std::vector<QWidget*> controls;
    for (QWidget* panel : std::initializer_list<QWidget*>{
             window->outputPanel(), window->detailColumn()->previewPane()->gradingPanel()}) {
      for (QWidget* w : panel->findChildren<QWidget*>()) {
        const bool valueControl = qobject_cast<QComboBox*>(w) ||
                                  qobject_cast<QAbstractSpinBox*>(w) ||
                                  qobject_cast<QAbstractSlider*>(w);
        // The output column's own scroll bar is what the wheel should move.
        if (valueControl && w->isVisibleTo(window.get()) && w->isEnabled() &&
            !qobject_cast<QScrollBar*>(w)) {
          controls.push_back(w);
        }
      }
    }
    ASSERT_GE(controls.size(), 12u) << "pickers of both panels, caption and watermark rows";

    QScrollBar* column = window->outputPanel()->verticalScrollBar();
    for (QWidget* control : controls) {
      SCOPED_TRACE(nameOf(control).toStdString() + " at " + std::to_string(size.width()));
      const bool inColumn = window->outputPanel()->isAncestorOf(control);
      column->setValue(0);
      window->outputPanel()->ensureWidgetVisible(control);
      const int scrolled = column->value();
      clipList()->setFocus();
      const QString before = valueOf(control);
      const auto output = model->outputSettings();
      const auto filters = model->filterSettings();
      const auto lut = model->selectedLUT();

      turnWheel(control);
      QApplication::processEvents();
      EXPECT_EQ(valueOf(control), before);
      EXPECT_EQ(model->outputSettings(), output);
      EXPECT_EQ(model->filterSettings(), filters);
      EXPECT_EQ(model->selectedLUT().has_value(), lut.has_value());
      EXPECT_FALSE(control->hasFocus()) << "the wheel took the keyboard";
      if (inColumn && scrolled < column->maximum()) {
        EXPECT_GT(column->value(), scrolled) << "the column did not scroll";
      }

      // With the keyboard, the wheel is the control's. Upwards too, for a control at its end.
      control->setFocus();
      int notch = -1;
      turnWheel(control, notch);
      if (valueOf(control) == before) turnWheel(control, notch = +1);
      EXPECT_NE(valueOf(control), before) << "the focused control ignored the wheel";
      // And back, so that what comes later (the strength needs a LUT) stays as it was.
      turnWheel(control, -notch);
      waitForLUTs();
      clipList()->setFocus();
    }
  }
}

// Escape cancels a running batch only when the window itself has the key: a nearly finished
// render must not be lost to a key meant for a field, a popup, the preset popover or a
// dialog. A drop-down list closes on the key's first event, before the window's shortcuts
// are asked: that is why each popup stays open a moment before the key comes, as a person's
// would. Without a batch, Escape answers the existing-files prompt as its "Abbrechen".
TEST_F(StrayInputTest, EscapeClosesOnlyTheOpenPopupAndTheBatchGoesOn) {
  const auto folder = temp / "clips";
  // Long enough to outlast every case on a fast machine; the last case cancels it.
  makeClip(folder, {.name = "A.mov", .width = 640, .height = 360, .seconds = 120});
  const auto dest = temp / "out";
  fs::create_directories(dest);
  const auto cube = writeCube(temp / "luts" / "Look.cube");
  model->setLutFolderPaths(model::toQString(cube.parent_path()));
  model->reloadLUTLibrary();
  waitForLUTs();
  window->show();
  QApplication::setActiveWindow(window.get());
  openAndScan(folder);
  model->setDestinationFolder(dest);

  auto* schema = window->outputPanel()->findChild<QLineEdit*>();
  ASSERT_TRUE(schema);
  QComboBox* quality = nullptr;
  for (auto* combo : window->outputPanel()->findChildren<QComboBox*>()) {
    if (combo->currentText().contains("Mbit/s")) quality = combo;
  }
  ASSERT_TRUE(quality);
  auto* grading = window->detailColumn()->previewPane()->gradingPanel();
  // Whatever popup is open gets the key, as the keyboard goes to it.
  const auto popupFocus = [] {
    QWidget* popup = QApplication::activePopupWidget();
    return popup && popup->focusWidget() ? popup->focusWidget() : popup;
  };
  const auto openList = [&](QComboBox* box) {
    return [&, box]() -> QWidget* {
      box->setFocus();
      box->showPopup();
      return popupFocus();
    };
  };
  QDialog dialog(window.get());
  dialog.setWindowTitle(QStringLiteral("Frage"));
  auto* completer = new QCompleter(QStringList{"{name}_preview", "{name}_{lut}"}, schema);
  schema->setCompleter(completer);

  struct Case {
    const char* what;
    std::function<QWidget*()> open;  // opens it and returns what has the keyboard
    bool cancels;
  };
  const std::vector<Case> cases = {
      {"text field", [&]() -> QWidget* { schema->setFocus(); return schema; }, false},
      {"list of Qualität", openList(quality), false},
      {"list of the LUT picker", openList(grading->lutPicker()), false},
      {"list of Levels", openList(grading->levelsPicker()), false},
      {"preset menu",
       [&]() -> QWidget* {
         window->presetMenu()->menu()->popup(window->presetMenu()->mapToGlobal(QPoint(0, 20)));
         return popupFocus();
       },
       false},
      {"preset popover",
       [&]() -> QWidget* {
         window->presetMenu()->openSavePopover();
         return window->presetMenu()->popover()->nameField();
       },
       false},
      {"dialog",
       [&]() -> QWidget* {
         dialog.open();
         return &dialog;
       },
       false},
      {"completer",
       [&]() -> QWidget* {
         schema->setFocus();
         completer->setCompletionPrefix(QStringLiteral("{name}"));
         completer->complete();
         return popupFocus();
       },
       false},
      {"clip list", [&]() -> QWidget* { clipList()->setFocus(); return clipList(); }, true},
  };

  window->startButton()->click();
  ASSERT_TRUE(waitFor([&] { return model->isRunning(); }));
  // The long batch is the moment for pictures of the running window and its note that the
  // output column's changes wait for the next batch.
  saveWindowScreenshots(window.get(), "window_running", window->outputPanel()->runningHint());
  QApplication::setActiveWindow(window.get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(model->isRunning()) << "the batch ended before every case was tried";
    QWidget* target = c.open();
    ASSERT_TRUE(target);
    QTest::qWait(300);
    QTest::keyClick(target, Qt::Key_Escape);
    QTest::qWait(50);
    EXPECT_FALSE(QApplication::activePopupWidget()) << "the popup is still open";
    EXPECT_FALSE(dialog.isVisible()) << "the dialog is still open";
    if (c.cancels) {
      EXPECT_TRUE(waitFor([&] { return !model->isRunning(); }, 60000));
      ASSERT_TRUE(model->lastSummary());
      EXPECT_TRUE(model->lastSummary()->wasCancelled);
    } else {
      EXPECT_TRUE(model->isRunning());
      EXPECT_FALSE(model->coordinator() && model->coordinator()->isCancelled());
    }
    if (QApplication::activePopupWidget()) QApplication::activePopupWidget()->close();
    dialog.close();
  }

  // The output now exists, so Start asks first.
  writeFile(dest / "A_preview.mp4", "schon da");
  window->startButton()->click();
  ASSERT_TRUE(model->pendingRun());
  QApplication::setActiveWindow(window.get());  // the dialog had it
  schema->setFocus();
  ASSERT_TRUE(schema->hasFocus());
  QTest::keyClick(schema, Qt::Key_Escape);
  EXPECT_TRUE(model->pendingRun()) << "Escape in a field answers nothing";
  clipList()->setFocus();
  QTest::keyClick(clipList(), Qt::Key_Escape);
  EXPECT_FALSE(model->pendingRun());
  EXPECT_FALSE(model->isRunning());
}

}  // namespace
}  // namespace tonaldock::testing
