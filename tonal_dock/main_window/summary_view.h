#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <QTimer>

#include "TonalDockCore/batch/job_status.h"
#include "TonalDockCore/batch/review_page_writer.h"
#include "tonal_dock/main_window/style/panel.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVariantAnimation;

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

class CountingPercent;
class LineLimitedLabel;
class LinkButton;
class SizeBar;
class SummaryBadge;

// The result of the last batch: how it ended, how many clips finished, were skipped or
// failed, how much smaller (or larger) the outputs came out, which clips failed and why, and
// where the review page went (or why it did not).
// When the card is first shown it reveals itself: the badge grows, the accent line along the
// top edge draws from left to right, the bars fill and the percentage counts up, together.
class SummaryView : public Panel {
  Q_OBJECT
  Q_PROPERTY(double revealProgress READ revealProgress WRITE setRevealProgress)

 public:
  SummaryView(model::AppModel* model, const BatchSummary& summary,
              std::optional<std::filesystem::path> destination,
              std::optional<ReviewPageOutcome> page = std::nullopt, QWidget* parent = nullptr);

  // How "Zielordner öffnen" shows a folder; by default the desktop's file manager opens it.
  // The opener calls `failed` (now or later) when nothing opened it; the card then shows the
  // path to copy. Returns the opener that was set before; an empty function restores the
  // default.
  using FolderOpener =
      std::function<void(const std::filesystem::path&, std::function<void()> failed)>;
  static FolderOpener setFolderOpener(FolderOpener opener);

  // How "Im Browser öffnen" shows the review page; by default the desktop's browser through
  // QDesktopServices. Returns false when nothing took it; the card then shows the path. Returns
  // the opener set before; an empty function restores the default.
  using PageOpener = std::function<bool(const std::filesystem::path&)>;
  static PageOpener setPageOpener(PageOpener opener);

  // Without animations a card shows its final state as soon as it is shown (tests,
  // screenshots, and desktops that turned effects off).
  static void setAnimationsEnabled(bool enabled);

  // 0 before the reveal, 1 after it; everything that grows in the reveal follows it.
  double revealProgress() const { return progress_; }
  void setRevealProgress(double progress);
  bool isRevealed() const { return revealed_; }
  // Skips the rest of the reveal (or the whole of it) to its final state.
  void finishRevealForTest();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void buildHeader();
  void buildSizes();
  void buildFailures();
  void buildReviewPage();
  void applyPalette();
  void startReveal();

  model::AppModel* model_;
  BatchSummary summary_;
  std::optional<std::filesystem::path> destination_;
  std::optional<ReviewPageOutcome> page_;
  bool revealed_ = false;
  double progress_ = 0;
  double percentTarget_ = 0;
  QTimer delay_;
  QVariantAnimation* reveal_;

  SummaryBadge* badge_ = nullptr;
  QLabel* counts_ = nullptr;
  QPushButton* openFolder_ = nullptr;
  QLabel* openFailure_ = nullptr;
  QToolButton* dismiss_ = nullptr;
  std::vector<QLabel*> secondaryLabels_;
  SizeBar* processedBar_ = nullptr;
  SizeBar* resultBar_ = nullptr;
  CountingPercent* percent_ = nullptr;
  std::vector<QLabel*> failureIcons_;
  std::vector<LineLimitedLabel*> failureLines_;
  QLabel* pageLine_ = nullptr;
  LinkButton* openPage_ = nullptr;
  QLabel* pageOpenFailure_ = nullptr;
};

}  // namespace tonaldock::ui
