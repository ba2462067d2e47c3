#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include <QWidget>

class QBoxLayout;
class QLabel;
class QListView;

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

class ElidedLabel;
class FileRow;
class LinkButton;

// The scanned clips under a header with the folder's name and a button that ticks or unticks
// them all. The list stays fast with thousands of clips: an item view lays the rows out and
// keeps the selection, and row widgets exist only for the rows in sight; they are reused
// while scrolling and refreshed in place when exclusions, batch states or the running flag
// change. The selection follows the model's selected clip both ways. Below the rows a line
// says how many readable clips "proxies only" hides, with a link that lists them all.
class FileListView : public QWidget {
  Q_OBJECT

 public:
  explicit FileListView(model::AppModel* model, QWidget* parent = nullptr);
  ~FileListView() override;

  // The row showing the clip at `url`, when it is in sight; null otherwise.
  FileRow* rowFor(const std::filesystem::path& url) const;
  QListView* list() const { return list_; }
  LinkButton* selectAllButton() const { return selectAll_; }
  // "3 Originale ausgeblendet" and its "Alle Clips zeigen"; hidden while nothing is hidden.
  QWidget* hiddenClipsRow() const { return hiddenRow_; }
  QLabel* hiddenClipsText() const { return hiddenText_; }
  LinkButton* showAllClipsButton() const { return showAll_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class ClipModel;

  void filesDidChange();
  void refreshHeader();
  void refreshHiddenClips();
  void arrangeHiddenClips();
  void refreshSelectAll();
  void refreshRows();
  void showModelSelection();
  // Keeps the clip that is rendering in sight, as the batch moves down the list.
  void followRunningClip();
  void selectionDidChange();
  void toggleCurrent();
  void applyColours();

  model::AppModel* model_;
  ClipModel* clips_;
  ElidedLabel* folderName_;
  LinkButton* selectAll_;
  QListView* list_;
  QLabel* nothingFound_;
  QWidget* hiddenRow_;
  QLabel* hiddenText_;
  QLabel* hiddenDash_ = nullptr;
  LinkButton* showAll_;
  QBoxLayout* hiddenLine_ = nullptr;
  std::vector<FileRow*> rows_;  // reused for the rows in sight
  bool showingModelSelection_ = false;
  std::optional<std::filesystem::path> followed_;  // the running clip last scrolled to
};

}  // namespace tonaldock::ui
