#pragma once

#include <vector>

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

class Divider;
class LUTFolderRow;

// The model's LUT folders in stored order, one row each with a hairline between rows, or a
// short note while there is none. Follows the model's folder list.
class LUTFolderList : public QWidget {
  Q_OBJECT

 public:
  explicit LUTFolderList(model::AppModel* model, QWidget* parent = nullptr);

  // The rows and dividers shown, top to bottom.
  const std::vector<LUTFolderRow*>& rows() const { return rows_; }
  const std::vector<Divider*>& dividers() const { return dividers_; }
  QLabel* emptyNote() const { return empty_; }

  // Looks at the disk again for every row (the list is drawn anew). True when a folder came
  // or went.
  bool refreshPresence();

 private:
  void rebuild();
  void applyColours();

  model::AppModel* model_;
  QVBoxLayout* stack_;
  QLabel* empty_;
  std::vector<LUTFolderRow*> rows_;
  std::vector<Divider*> dividers_;
};

}  // namespace tonaldock::ui
