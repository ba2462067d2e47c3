#pragma once

#include <QWidget>

class QLabel;
class QStackedLayout;

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

class BrandProgressBar;

// The strip along the bottom of the middle column. Idle: how many clips are selected and how
// large their outputs will be against the free space at the destination, in amber when they
// would not fit or would come out larger than their sources. While a batch runs:
// the overall bar, the percentage and the remaining time.
class StatusBar : public QWidget {
  Q_OBJECT

 public:
  explicit StatusBar(model::AppModel* model, QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refreshLayout();
  void refreshIdle();
  void refreshProgress();
  void refreshColours();

  model::AppModel* model_;
  QStackedLayout* pages_;
  // Idle
  QLabel* selection_;
  QLabel* dot_;
  QWidget* estimate_;
  QLabel* estimateIcon_;
  QLabel* estimateText_;
  bool estimateFits_ = true;
  bool estimateGrows_ = false;  // the outputs would take more room than their sources
  // Running
  BrandProgressBar* bar_;
  QLabel* percent_;
  QLabel* remaining_;
};

}  // namespace tonaldock::ui
