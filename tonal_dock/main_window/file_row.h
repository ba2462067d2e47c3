#pragma once

#include <optional>

#include <QWidget>

#include "TonalDockCore/batch/job_status.h"
#include "TonalDockCore/batch/media_file.h"

class QCheckBox;
class QLabel;

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

class CircularProgress;
class ElidedLabel;

// One clip of the list: its render check box, its name, and either why it cannot be read or
// its orientation, resolution and state in the batch. The list hands each row what it shows
// through setContent(); ticking the box goes straight to the model, whose change comes back
// through the list.
class FileRow : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool isLocked READ isLocked)
  Q_PROPERTY(bool isIncluded READ isIncluded)
  Q_PROPERTY(QString orientationSymbol READ orientationSymbol)
  Q_PROPERTY(QString stateSymbol READ stateSymbol)

 public:
  explicit FileRow(model::AppModel* model, QWidget* parent = nullptr);

  // Cheap when nothing changed, so that the list may call it on every refresh.
  void setContent(const MediaFile& file, const std::optional<JobState>& state, bool isLocked,
                  bool isIncluded);

  const std::optional<MediaFile>& file() const { return file_; }
  const std::optional<JobState>& state() const { return state_; }
  bool isLocked() const { return isLocked_; }
  bool isIncluded() const { return isIncluded_; }

  // The symbols shown, by name; empty when there is none (an unreadable clip has no
  // orientation; a running clip shows a progress ring instead of a state symbol).
  QString orientationSymbol() const;
  QString stateSymbol() const;

  QCheckBox* includeBox() const { return include_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void refreshState();
  void applyColours();
  void setSymbol(QLabel* label, const QString& name, int size, const QColor& colour);

  model::AppModel* model_;
  std::optional<MediaFile> file_;
  std::optional<JobState> state_;
  bool isLocked_ = false;
  bool isIncluded_ = false;

  QCheckBox* include_;
  ElidedLabel* name_;
  QLabel* warning_;
  QLabel* orientation_;
  QLabel* resolution_;
  QLabel* stateIcon_;
  CircularProgress* progress_;
};

}  // namespace tonaldock::ui
