#pragma once

#include <QWidget>

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

// Where the before/after picture will be: a black rounded area naming the clip that is
// selected, or saying that none is.
class PicturePlaceholder : public QWidget {
  Q_OBJECT

 public:
  explicit PicturePlaceholder(model::AppModel* model, QWidget* parent = nullptr);

  // What the area says now.
  QString text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  model::AppModel* model_;
};

}  // namespace tonaldock::ui
