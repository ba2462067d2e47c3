#include "tonal_dock/main_window/caption_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "TonalDockCore/transcode/caption_text.h"
#include "tonal_dock/main_window/eliding_combo_box.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/model/app_model.h"

namespace tonaldock::ui {

CaptionForm::CaptionForm(model::AppModel* model, QWidget* parent)
    : QWidget(parent), model_(model) {
  auto* form = new QFormLayout(this);
  form->setContentsMargins(0, 0, 0, 0);
  form->setHorizontalSpacing(10);
  form->setVerticalSpacing(8);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

  textField_ = new QLineEdit;
  textField_->setPlaceholderText(tr("z. B. {name}  {timecode}"));
  textField_->setMinimumWidth(60);
  textField_->setToolTip(tr("Wird unten links ins Bild gebrannt. {timecode} zeigt den "
                            "Timecode des Quellbilds und läuft Bild für Bild mit."));
  connect(textField_, &QLineEdit::textEdited, model_, [this](const QString& text) {
    FilterSettings settings = model_->filterSettings();
    if (text.isEmpty()) {
      settings.burnInText.reset();
    } else {
      settings.burnInText = text.toStdString();
    }
    model_->setFilterSettings(settings);
  });
  form->addRow(tr("Text"), textField_);

  sizeBox_ = new ElidingComboBox;
  for (CaptionSize size : kAllCaptionSizes) sizeBox_->addItem(QString::fromStdString(label(size)));
  sizeBox_->setToolTip(tr("„Standard“ ist fest 28 Pixel hoch. Die anderen Größen folgen der "
                          "Bildhöhe (2,5 %, 3,5 %, 5 %), damit dieselbe Einstellung auf 720p "
                          "wie auf 2160p lesbar ist."));
  connect(sizeBox_, &QComboBox::activated, model_, [this](int index) {
    FilterSettings settings = model_->filterSettings();
    settings.captionSize = kAllCaptionSizes[static_cast<std::size_t>(index)];
    model_->setFilterSettings(settings);
  });
  form->addRow(tr("Größe"), sizeBox_);

  QStringList names;
  for (const std::string& name : media::CaptionText::placeholders()) {
    names << QString::fromStdString(name);
  }
  hint_ = new QLabel(names.join(QStringLiteral("  ")));
  hint_->setTextFormat(Qt::PlainText);
  hint_->setWordWrap(true);
  hint_->setFont(captionFont());
  hint_->setContentsMargins(4, 0, 4, 0);
  hint_->setToolTip(tr("{name}: Basisname der Quelle\n{timecode}: Timecode des Quellbilds\n"
                       "{lut}: Name der LUT\n{date}: Renderdatum, JJJJ-MM-TT"));

  connect(model_, &model::AppModel::filterSettingsChanged, this, &CaptionForm::refresh);
  refresh();
}

void CaptionForm::refresh() {
  const FilterSettings& settings = model_->filterSettings();
  const QString text = QString::fromStdString(settings.burnInText.value_or(std::string()));
  // Rewriting the text the user is typing would move the cursor.
  if (textField_->text() != text) {
    const QSignalBlocker block(textField_);
    textField_->setText(text);
  }
  const auto found = std::find(kAllCaptionSizes.begin(), kAllCaptionSizes.end(), settings.captionSize);
  const QSignalBlocker block(sizeBox_);
  sizeBox_->setCurrentIndex(static_cast<int>(found - kAllCaptionSizes.begin()));
}

}  // namespace tonaldock::ui
