#include "tonal_dock/settings/form_section.h"

#include <QLabel>
#include <QVBoxLayout>

#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/main_window/style/panel.h"

namespace tonaldock::ui {

namespace {
constexpr int kCardPadding = 12;
}  // namespace

FormSection::FormSection(const QString& title, QWidget* parent)
    : QWidget(parent),
      header_(new QLabel(title, this)),
      card_(new Panel(this, 10, kCardPadding)),
      content_(new QVBoxLayout) {
  header_->setObjectName(QStringLiteral("sectionHeader"));
  header_->setFont(systemFont(11, QFont::DemiBold));
  header_->setContentsMargins(4, 0, 4, 0);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(5);
  stack->addWidget(header_);
  stack->addWidget(card_);

  content_->setContentsMargins(0, 0, 0, 0);
  content_->setSpacing(8);
  if (auto* box = qobject_cast<QBoxLayout*>(card_->layout())) {
    box->addLayout(content_);
  } else {
    card_->setLayout(content_);
  }
  followPalette(this, [this] { applyColours(); });
}

void FormSection::applyColours() { setTextColor(header_, secondaryText(palette())); }

}  // namespace tonaldock::ui
