#include "tonal_dock/settings/settings_view.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <QEvent>
#include <QShowEvent>

#include "tonal_dock/main_window/close_shortcuts.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/main_window/style/symbols.h"
#include "tonal_dock/settings/divider.h"
#include "tonal_dock/settings/file_manager.h"
#include "tonal_dock/settings/lut_settings.h"
#include "tonal_dock/settings/update_settings.h"

namespace tonaldock::ui {

SettingsView::FolderRevealer SettingsView::setFolderRevealer(FolderRevealer revealer) {
  return ui::setFolderRevealer(std::move(revealer));
}

SettingsView::SettingsView(model::AppModel* model, app::UpdateController* updates,
                           QWidget* parent)
    : QWidget(parent, Qt::Window),
      tabs_(new QTabBar(this)),
      pages_(new QStackedWidget(this)),
      lutSettings_(new LUTSettings(model, this)),
      updateSettings_(new UpdateSettings(updates, this)) {
  setObjectName(QStringLiteral("SettingsView"));

  // The tabs sit centred above the content, as in a settings window's toolbar.
  tabs_->setDocumentMode(true);
  tabs_->setDrawBase(false);
  tabs_->setExpanding(false);
  tabs_->setUsesScrollButtons(false);
  tabs_->setFont(bodyFont());
  tabs_->setIconSize(QSize(16, 16));
  tabs_->addTab(symbol(QStringLiteral("swatchpalette")), tr("LUTs"));
  tabs_->addTab(symbol(QStringLiteral("arrow.down.circle")), tr("Updates"));
  auto* tabRow = new QHBoxLayout;
  tabRow->setContentsMargins(0, 8, 0, 0);
  tabRow->addStretch(1);
  tabRow->addWidget(tabs_);
  tabRow->addStretch(1);

  // Each tab's content has the same fixed frame, so switching tabs never resizes the window.
  pages_->addWidget(lutSettings_);
  pages_->addWidget(updateSettings_);
  pages_->setFixedSize(kContentWidth, kContentHeight);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addLayout(tabRow);
  layout->addWidget(new Divider(this));
  layout->addWidget(pages_);

  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    pages_->setCurrentIndex(index);
    refreshTitle();
  });
  refreshTitle();
  addCloseShortcuts(this);
  followPalette(this, [this] { tintWithBrand(this); });
}

void SettingsView::showEvent(QShowEvent* event) {
  // The window keeps nothing between openings, the tab in front included; coming back from
  // being minimised is not an opening.
  if (!event->spontaneous()) tabs_->setCurrentIndex(0);
  QWidget::showEvent(event);
}

void SettingsView::changeEvent(QEvent* event) {
  // A folder may have been deleted or a volume unmounted in the file manager meanwhile.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    lutSettings_->refreshFromDisk();
  }
  QWidget::changeEvent(event);
}

void SettingsView::refreshTitle() {
  // The window is named after the tab in front, like a settings window with a tab toolbar.
  setWindowTitle(tabs_->tabText(tabs_->currentIndex()));
}

}  // namespace tonaldock::ui
