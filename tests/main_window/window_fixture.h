#pragma once

#include <memory>

#include "tests/model/model_fixture.h"
#include "tonal_dock/main_window/card_slot.h"
#include "tonal_dock/main_window/main_window.h"
#include "tonal_dock/main_window/summary_view.h"

namespace tonaldock::testing {

// A fresh model with its main window at the default size, the cards without animation so that
// every state shows at once.
class WindowTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ui::CardSlot::setAnimated(false);
    ui::SummaryView::setAnimationsEnabled(false);
    window = std::make_unique<ui::MainWindow>(model.get());
    window->resize(ui::MainWindow::kDefaultSize);
  }
  void TearDown() override {
    window.reset();
    ui::CardSlot::setAnimated(true);
    ui::SummaryView::setAnimationsEnabled(true);
    ModelTest::TearDown();
  }

  std::unique_ptr<ui::MainWindow> window;
};

}  // namespace tonaldock::testing
