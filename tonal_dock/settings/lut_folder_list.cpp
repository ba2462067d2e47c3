#include "tonal_dock/settings/lut_folder_list.h"

#include <algorithm>

#include <QLabel>
#include <QVBoxLayout>

#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/settings/divider.h"
#include "tonal_dock/settings/lut_folder_row.h"

namespace tonaldock::ui {

LUTFolderList::LUTFolderList(model::AppModel* model, QWidget* parent)
    : QWidget(parent), model_(model), stack_(new QVBoxLayout(this)), empty_(new QLabel(this)) {
  stack_->setContentsMargins(0, 0, 0, 0);
  stack_->setSpacing(0);

  empty_->setObjectName(QStringLiteral("noFolders"));
  empty_->setText(tr("Noch kein Ordner hinterlegt"));
  empty_->setFont(bodyFont());
  empty_->setContentsMargins(0, 4, 0, 4);
  empty_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  empty_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  stack_->addWidget(empty_);

  connect(model_, &model::AppModel::lutFolderPathsChanged, this, [this] { rebuild(); });
  rebuild();
  followPalette(this, [this] { applyColours(); });
}

bool LUTFolderList::refreshPresence() {
  bool changed = false;
  for (LUTFolderRow* row : rows_) changed |= row->refreshPresence();
  return changed;
}

void LUTFolderList::rebuild() {
  const std::vector<model::Path> folders = model_->lutFolderURLs();

  // Rows are known by their folder: a folder that stays keeps its row, so only added folders
  // get new ones. A stored list may name a folder twice; each mention gets a row of its own.
  std::vector<LUTFolderRow*> previous = std::move(rows_);
  rows_.clear();
  for (const model::Path& folder : folders) {
    auto kept = std::find_if(previous.begin(), previous.end(), [&](LUTFolderRow* row) {
      return row && row->folder() == folder;
    });
    if (kept != previous.end()) {
      rows_.push_back(*kept);
      *kept = nullptr;
    } else {
      rows_.push_back(new LUTFolderRow(model_, folder, this));
    }
  }
  // A removed row may be the one whose button asked for the removal, still inside its click:
  // it leaves the layout now and is deleted once the click is over.
  for (LUTFolderRow* gone : previous) {
    if (!gone) continue;
    stack_->removeWidget(gone);
    gone->hide();
    gone->deleteLater();
  }

  for (Divider* divider : dividers_) delete divider;
  dividers_.clear();
  for (LUTFolderRow* row : rows_) stack_->removeWidget(row);

  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (i > 0) {
      auto* divider = new Divider(this);
      dividers_.push_back(divider);
      stack_->addWidget(divider);
    }
    stack_->addWidget(rows_[i]);
    rows_[i]->show();
  }
  empty_->setVisible(rows_.empty());
}

void LUTFolderList::applyColours() { setTextColor(empty_, secondaryText(palette())); }

}  // namespace tonaldock::ui
