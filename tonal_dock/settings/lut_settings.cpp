#include "tonal_dock/settings/lut_settings.h"

#include <system_error>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "TonalDockCore/localization.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/model/path_list.h"
#include "tonal_dock/settings/form_section.h"
#include "tonal_dock/settings/lut_folder_list.h"

namespace tonaldock::ui {

namespace {

bool somethingAt(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

LUTSettings::PathProbe& pathProbe() {
  static LUTSettings::PathProbe probe = somethingAt;
  return probe;
}

std::filesystem::path resolveFolder() {
  return std::filesystem::path(std::string(LUTLibrary::resolveLUTPath));
}

}  // namespace

LUTSettings::PathProbe LUTSettings::setPathProbe(PathProbe probe) {
  PathProbe previous = std::move(pathProbe());
  pathProbe() = probe ? std::move(probe) : PathProbe(somethingAt);
  return previous;
}

LUTSettings::LUTSettings(model::AppModel* model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      folderList_(new LUTFolderList(model, this)),
      addFolder_(new QPushButton(tr("Ordner hinzufügen…"), this)),
      resolve_(new QPushButton(tr("Resolve-Ordner"), this)),
      count_(new QLabel(this)),
      note_(new QLabel(this)) {
  auto* section = new FormSection(tr("LUT-Ordner"), this);

  addFolder_->setObjectName(QStringLiteral("addFolder"));
  addFolder_->setAutoDefault(false);
  resolve_->setObjectName(QStringLiteral("addResolveFolder"));
  resolve_->setAutoDefault(false);
  resolve_->setToolTip(model::toQString(resolveFolder()));
  count_->setObjectName(QStringLiteral("lutCount"));
  count_->setFont(monospacedDigits(captionFont()));
  note_->setObjectName(QStringLiteral("note"));
  note_->setFont(captionFont());
  note_->setWordWrap(true);
  note_->setText(
      tr("Die App bringt keine LUTs mit — Hersteller-LUTs sind nicht frei weiterverteilbar. "
         "1D-LUTs werden nicht unterstützt."));

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(8);
  buttons->addWidget(addFolder_, 0, Qt::AlignVCenter);
  buttons->addWidget(resolve_, 0, Qt::AlignVCenter);
  buttons->addStretch(1);
  buttons->addWidget(count_, 0, Qt::AlignVCenter);

  section->content()->addWidget(folderList_);
  section->content()->addLayout(buttons);
  section->content()->addWidget(note_);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(20, 16, 20, 16);
  page->setSpacing(0);
  page->addWidget(section);
  page->addStretch(1);

  connect(addFolder_, &QPushButton::clicked, model_, [this] { model_->addLUTFolder(); });
  connect(resolve_, &QPushButton::clicked, model_, [this] { model_->addResolveLUTFolder(); });
  connect(model_, &model::AppModel::lutEntriesChanged, this, [this] {
    refreshCount();
    folderList_->refreshPresence();  // a new index is a new look at the folders
  });

  refreshCount();
  refreshResolve();
  followPalette(this, [this] { applyColours(); });
}

void LUTSettings::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Resolve may have been installed, a volume mounted or a folder deleted while the window
  // was closed or the other tab was in front.
  refreshFromDisk();
}

void LUTSettings::refreshFromDisk() {
  refreshResolve();
  folderList_->refreshPresence();
}

void LUTSettings::refreshCount() {
  const auto count = model_->lutEntries().size();
  count_->setText(QString::fromStdString(
      fillIn(localizedPlural("%1 LUT", "%1 LUTs", count), {std::to_string(count)})));
}

void LUTSettings::refreshResolve() { resolve_->setVisible(pathProbe()(resolveFolder())); }

void LUTSettings::applyColours() {
  const QColor secondary = secondaryText(palette());
  setTextColor(count_, secondary);
  setTextColor(note_, secondary);
}

}  // namespace tonaldock::ui
