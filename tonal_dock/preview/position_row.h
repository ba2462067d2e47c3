#pragma once

#include <QWidget>

class QLabel;
class QSlider;

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

// The position of the previewed frame in the clip: a slider over the clip's duration and the
// time as minutes and seconds. Moving the slider asks the model for the frame there.
class PositionRow : public QWidget {
  Q_OBJECT

 public:
  // The slider moves in steps of a millisecond.
  static constexpr int kStepsPerSecond = 1000;

  explicit PositionRow(model::AppModel* model, QWidget* parent = nullptr);

  QSlider* slider() const { return slider_; }
  QLabel* timeLabel() const { return time_; }

 private:
  void refreshRange();
  void refreshTime();
  void applyColours();

  model::AppModel* model_;
  QSlider* slider_;
  QLabel* time_;
};

}  // namespace tonaldock::ui
