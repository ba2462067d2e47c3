#include "tonal_dock/settings/lut_folder_row.h"

#include <system_error>

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "tonal_dock/main_window/elided_label.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/main_window/style/symbols.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/model/path_list.h"
#include "tonal_dock/settings/file_manager.h"

namespace tonaldock::ui {

namespace {

constexpr int kSymbolSize = 18;
constexpr int kButtonSymbolSize = 16;
const char* const kSymbolProperty = "symbol";
const char* const kColourProperty = "symbolColour";

// The folder as its last component names it, also when the stored path ends in a separator.
std::filesystem::path withoutTrailingSeparator(const std::filesystem::path& folder) {
  if (folder.has_filename() || !folder.has_relative_path()) return folder;
  return folder.parent_path();
}

QToolButton* makeSymbolButton(const QString& symbolName, const QString& tooltip,
                              QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(symbol(symbolName));
  button->setIconSize(QSize(kButtonSymbolSize, kButtonSymbolSize));
  button->setAutoRaise(true);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

LUTFolderRow::LUTFolderRow(model::AppModel* model, std::filesystem::path folder, QWidget* parent)
    : QWidget(parent),
      model_(model),
      folder_(std::move(folder)),
      symbol_(new QLabel(this)),
      name_(new QLabel(this)),
      parent_(new ElidedLabel(Qt::ElideLeft, this)),
      reveal_(makeSymbolButton(QStringLiteral("arrow.up.forward.square"),
                               tr("Im Dateimanager zeigen"), this)),
      remove_(makeSymbolButton(QStringLiteral("minus.circle"), tr("Entfernen"), this)) {
  symbol_->setObjectName(QStringLiteral("folderSymbol"));
  symbol_->setFixedSize(kSymbolSize, kSymbolSize);
  symbol_->setAlignment(Qt::AlignCenter);
  reveal_->setObjectName(QStringLiteral("reveal"));
  remove_->setObjectName(QStringLiteral("remove"));

  const std::filesystem::path named = withoutTrailingSeparator(folder_);
  name_->setObjectName(QStringLiteral("folderName"));
  name_->setFont(bodyFont());
  name_->setTextFormat(Qt::PlainText);
  name_->setText(model::toQString(named.filename().empty() ? named : named.filename()));
  name_->setToolTip(model::toQString(folder_));
  parent_->setObjectName(QStringLiteral("parentPath"));
  parent_->setFont(caption2Font());
  parent_->setTextFormat(Qt::PlainText);
  parent_->setText(model::toQString(named.parent_path()));
  parent_->setToolTip(model::toQString(folder_));
  // A long name or path shortens instead of pushing the buttons out of the row.
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  parent_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  auto* text = new QVBoxLayout;
  text->setContentsMargins(0, 0, 0, 0);
  text->setSpacing(1);
  text->addWidget(name_);
  text->addWidget(parent_);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(8);
  row->addWidget(symbol_);
  row->addLayout(text, 1);
  row->addWidget(reveal_);
  row->addWidget(remove_);

  connect(reveal_, &QToolButton::clicked, this, [this] { revealFolder(folder_); });
  // Removing rebuilds the list this row belongs to; the list retires the row only later, so
  // the click may finish on a row that is still alive.
  connect(remove_, &QToolButton::clicked, this, [this] { model_->removeLUTFolder(folder_); });

  refreshPresence();
  followPalette(this, [this] { applyColours(); });
}

bool LUTFolderRow::refreshPresence() {
  std::error_code error;
  const bool exists = std::filesystem::exists(folder_, error);
  if (exists == exists_ && !symbol_->property(kSymbolProperty).toString().isEmpty()) return false;
  const bool changed = exists != exists_;
  exists_ = exists;
  applyColours();
  return changed;
}

QString LUTFolderRow::symbolName() const { return symbol_->property(kSymbolProperty).toString(); }

QColor LUTFolderRow::symbolColour() const {
  return symbol_->property(kColourProperty).value<QColor>();
}

void LUTFolderRow::applyColours() {
  const QPalette& colours = palette();
  const QString name =
      exists_ ? QStringLiteral("folder") : QStringLiteral("folder.badge.questionmark");
  const QColor colour = exists_ ? secondaryText(colours) : brandAmber(colours);
  symbol_->setProperty(kSymbolProperty, name);
  symbol_->setProperty(kColourProperty, colour);
  symbol_->setPixmap(tintedSymbol(name, kSymbolSize, colour, devicePixelRatioF()));
  setTextColor(parent_, secondaryText(colours));
}

}  // namespace tonaldock::ui
