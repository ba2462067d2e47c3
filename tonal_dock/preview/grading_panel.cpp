#include "tonal_dock/preview/grading_panel.h"

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "TonalDockCore/batch/status_texts.h"
#include "TonalDockCore/image/filter_settings.h"
#include "tonal_dock/main_window/eliding_combo_box.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/main_window/style/symbols.h"
#include "tonal_dock/main_window/wheel_needs_focus.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/model/path_list.h"

namespace tonaldock::ui {

namespace {

constexpr int kStrengthTextWidth = 44;
constexpr int kSymbolSize = 14;
constexpr int kErrorSymbolSize = 12;

QToolButton* makeBorderless(QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setIconSize({kSymbolSize, kSymbolSize});
  return button;
}

// Items of the LUT picker carry the file's path; the empty text stands for no LUT.
QString entryKey(const LUTEntry& entry) { return model::toQString(entry.url); }
// "Film Look  ·  65³": the name first, the kind after the separator that ElidingComboBox keeps
// whole while the name gives way. Without a kind (a header that could not be read), the name.
QString entryText(const LUTEntry& entry) {
  const QString name = QString::fromStdString(entry.name());
  if (entry.kind.empty()) return name;
  return name + QStringLiteral("  ·  ") + QString::fromStdString(entry.kind);
}
// The file's path, and under it the kind.
QString entryToolTip(const LUTEntry& entry) {
  const QString path = model::toQString(entry.url);
  if (entry.kind.empty()) return path;
  return path + QLatin1Char('\n') + QString::fromStdString(entry.kind);
}
// The key of "LUT-Ordner hinzufügen…"; LUT paths are absolute, so none starts like this.
const QString kAddFoldersKey = QStringLiteral(":add-lut-folders");

}  // namespace

GradingPanel::GradingPanel(model::AppModel* model, QWidget* parent)
    : Panel(parent),
      model_(model),
      lutPicker_(new ElidingComboBox),
      favourite_(makeBorderless(this)),
      reload_(makeBorderless(this)),
      errorRow_(new QWidget),
      errorIcon_(new QLabel),
      errorText_(new QLabel),
      strength_(new QSlider(Qt::Horizontal)),
      strengthText_(new QLabel),
      levels_(new ElidingComboBox) {
  setFont(bodyFont());
  setMaximumWidth(kMaximumWidth);
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  grid->setColumnStretch(1, 1);
  static_cast<QVBoxLayout*>(layout())->addLayout(grid);

  auto addLabel = [&](const QString& text, int row) {
    auto* label = new QLabel(text);
    labels_ << label;
    grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    return label;
  };

  // LUT
  auto* lutLabel = addLabel(tr("LUT"), 0);
  lutLabel->setBuddy(lutPicker_);
  lutPicker_->setAccessibleName(tr("LUT"));
  lutPicker_->setNameFirst(true);
  lutPicker_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  lutPicker_->setMinimumWidth(80);
  auto* lutRow = new QHBoxLayout;
  lutRow->setContentsMargins(0, 0, 0, 0);
  lutRow->setSpacing(6);
  lutRow->addWidget(lutPicker_, 1);
  lutRow->addWidget(favourite_);
  lutRow->addWidget(reload_);
  grid->addLayout(lutRow, 0, 1);
  reload_->setIcon(symbol(QStringLiteral("arrow.clockwise")));
  reload_->setToolTip(tr("LUT-Ordner neu einlesen"));
  connect(lutPicker_, &QComboBox::activated, model_, [this](int index) {
    const QString key = lutPicker_->itemData(index).toString();
    if (key == kAddFoldersKey) {
      refreshSelection();  // the entry is a command, not a choice
      emit lutFoldersWanted();
      return;
    }
    if (key.isEmpty()) {
      model_->setSelectedLUT(std::nullopt);
      return;
    }
    for (const LUTSection& section : model_->lutSections()) {
      for (const LUTEntry& entry : section.entries) {
        if (entryKey(entry) == key) {
          model_->setSelectedLUT(entry);
          return;
        }
      }
    }
  });
  connect(favourite_, &QToolButton::clicked, model_, [this] {
    if (const auto& selected = model_->selectedLUT()) model_->toggleFavourite(selected->url);
  });
  connect(reload_, &QToolButton::clicked, model_, [this] { model_->reloadLUTLibrary(); });

  // Error
  auto* errorLine = new QHBoxLayout(errorRow_);
  errorLine->setContentsMargins(0, 0, 0, 0);
  errorLine->setSpacing(4);
  errorIcon_->setFixedSize(kErrorSymbolSize + 2, kErrorSymbolSize + 2);
  errorIcon_->setAlignment(Qt::AlignCenter);
  errorText_->setFont(captionFont());
  errorText_->setTextFormat(Qt::PlainText);
  errorText_->setWordWrap(true);
  errorLine->addWidget(errorIcon_, 0, Qt::AlignTop);
  errorLine->addWidget(errorText_, 1);
  grid->addWidget(errorRow_, 1, 1);

  // Strength
  auto* strengthLabel = addLabel(tr("Stärke"), 2);
  strengthLabel->setBuddy(strength_);
  strength_->setAccessibleName(tr("Stärke"));
  strength_->setRange(0, kStrengthSteps);
  strength_->setSingleStep(10);
  strength_->setPageStep(100);
  strengthText_->setFont(monospacedDigits(captionFont()));
  // Wide enough for "100 %" in whatever size the desktop font gives the caption.
  strengthText_->setFixedWidth(std::max(
      kStrengthTextWidth, strengthText_->fontMetrics().horizontalAdvance(QStringLiteral("100 %")) + 2));
  strengthText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* strengthRow = new QHBoxLayout;
  strengthRow->setContentsMargins(0, 0, 0, 0);
  strengthRow->setSpacing(8);
  strengthRow->addWidget(strength_, 1);
  strengthRow->addWidget(strengthText_);
  grid->addLayout(strengthRow, 2, 1);
  // Only the user's moves reach here: the model's echo is written with the signals blocked.
  connect(strength_, &QSlider::valueChanged, model_, [this](int value) {
    FilterSettings settings = model_->filterSettings();
    settings.lutStrength = static_cast<double>(value) / kStrengthSteps;
    model_->setFilterSettings(settings);
  });

  // Levels
  auto* levelsLabel = addLabel(tr("Levels"), 3);
  levelsLabel->setBuddy(levels_);
  levels_->setAccessibleName(tr("Levels"));
  levels_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  levels_->setMinimumWidth(80);
  for (DataLevels levels : kAllDataLevels) levels_->addItem(QString::fromStdString(label(levels)));
  grid->addWidget(levels_, 3, 1);
  connect(levels_, &QComboBox::activated, model_, [this](int index) {
    FilterSettings settings = model_->filterSettings();
    settings.levels = kAllDataLevels[static_cast<std::size_t>(index)];
    model_->setFilterSettings(settings);
  });

  // The buttons were made before the picker joined the panel; Tab follows the screen instead.
  setTabOrder(lutPicker_, favourite_);
  setTabOrder(favourite_, reload_);
  setTabOrder(reload_, strength_);
  setTabOrder(strength_, levels_);
  wheelNeedsFocus(this);

  using model::AppModel;
  connect(model_, &AppModel::lutSectionsChanged, this, &GradingPanel::rebuildLUTPicker);
  connect(model_, &AppModel::selectedLUTChanged, this, &GradingPanel::refreshSelection);
  connect(model_, &AppModel::favouriteLUTPathsChanged, this, &GradingPanel::refreshFavourite);
  connect(model_, &AppModel::lutErrorChanged, this, &GradingPanel::refreshError);
  connect(model_, &AppModel::loadedLUTChanged, this, &GradingPanel::refreshSettings);
  connect(model_, &AppModel::filterSettingsChanged, this, &GradingPanel::refreshSettings);
  followPalette(this, [this] { applyColours(); });
  rebuildLUTPicker();
  refreshError();
  refreshSettings();
}

void GradingPanel::rebuildLUTPicker() {
  const QSignalBlocker quiet(lutPicker_);
  lutPicker_->clear();
  lutPicker_->addItem(tr("Keine"), QString());
  auto* items = qobject_cast<QStandardItemModel*>(lutPicker_->model());
  QFont headerFont = captionFont();
  headerFont.setWeight(QFont::DemiBold);
  for (const LUTSection& section : model_->lutSections()) {
    lutPicker_->insertSeparator(lutPicker_->count());
    // The section's title heads its entries and cannot be picked.
    lutPicker_->addItem(QString::fromStdString(section.title));
    if (QStandardItem* header = items ? items->item(lutPicker_->count() - 1) : nullptr) {
      header->setFlags(header->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
      header->setFont(headerFont);
    }
    for (const LUTEntry& entry : section.entries) {
      lutPicker_->addItem(entryText(entry), entryKey(entry));
      lutPicker_->setItemData(lutPicker_->count() - 1, entryToolTip(entry), Qt::ToolTipRole);
    }
  }
  if (model_->lutSections().empty()) {
    lutPicker_->insertSeparator(lutPicker_->count());
    lutPicker_->addItem(tr("LUT-Ordner hinzufügen…"), kAddFoldersKey);
    lutPicker_->setItemData(lutPicker_->count() - 1,
                            tr("Die App bringt keine LUTs mit: Ordner mit .cube-Dateien in den "
                               "Einstellungen hinterlegen."),
                            Qt::ToolTipRole);
  }
  refreshSelection();
}

void GradingPanel::refreshSelection() {
  const auto& selected = model_->selectedLUT();
  {
    const QSignalBlocker quiet(lutPicker_);
    const int index = lutPicker_->findData(selected ? entryKey(*selected) : QString());
    lutPicker_->setCurrentIndex(index);
    // A LUT that is selected but not indexed (a preset from elsewhere) still shows its name.
    lutPicker_->setPlaceholderText(selected && index < 0 ? entryText(*selected) : QString());
    // The closed picker tells the same as its open list: where the chosen file is, its kind.
    lutPicker_->setToolTip(selected ? entryToolTip(*selected) : QString());
  }
  refreshFavourite();
}

void GradingPanel::refreshFavourite() {
  const auto& selected = model_->selectedLUT();
  favourite_->setVisible(selected.has_value());
  if (!selected) return;
  const bool isFavourite = model_->favouriteLUTURLs().count(model::standardized(selected->url)) > 0;
  const QPalette& p = palette();
  favourite_->setIcon(isFavourite
                          ? QIcon(tintedSymbol(QStringLiteral("star.fill"), kSymbolSize,
                                               brandAmber(p), devicePixelRatioF()))
                          : QIcon(tintedSymbol(QStringLiteral("star"), kSymbolSize,
                                               secondaryText(p), devicePixelRatioF())));
  favourite_->setToolTip(isFavourite ? tr("Aus den Favoriten nehmen")
                                     : tr("Als Favorit oben anheften"));
  favourite_->setAccessibleName(favourite_->toolTip());
}

void GradingPanel::refreshError() {
  const auto& error = model_->lutError();
  errorText_->setText(error.value_or(QString()));
  errorRow_->setVisible(error.has_value());
}

void GradingPanel::refreshSettings() {
  const FilterSettings& settings = model_->filterSettings();
  strength_->setEnabled(model_->loadedLUT() != nullptr);
  if (!strength_->isSliderDown()) {
    const QSignalBlocker quiet(strength_);
    strength_->setValue(static_cast<int>(std::lround(settings.lutStrength * kStrengthSteps)));
  }
  strengthText_->setText(QString::fromStdString(percentText(settings.lutStrength)));
  const QSignalBlocker quiet(levels_);
  for (std::size_t i = 0; i < kAllDataLevels.size(); ++i) {
    if (kAllDataLevels[i] == settings.levels) levels_->setCurrentIndex(static_cast<int>(i));
  }
}

void GradingPanel::applyColours() {
  const QPalette& p = palette();
  for (QLabel* label : labels_) setTextColor(label, secondaryText(p));
  setTextColor(strengthText_, secondaryText(p));
  // Without a LUT the strength does nothing; its filled track must not look active then.
  QPalette resting = strength_->palette();
  resting.setColor(QPalette::Disabled, QPalette::Highlight, tertiaryText(p));
  strength_->setPalette(resting);
  const QColor amber = brandAmber(p);
  setTextColor(errorText_, amber);
  errorIcon_->setPixmap(tintedSymbol(QStringLiteral("exclamationmark.triangle.fill"),
                                     kErrorSymbolSize, amber, devicePixelRatioF()));
  refreshFavourite();
}

}  // namespace tonaldock::ui
