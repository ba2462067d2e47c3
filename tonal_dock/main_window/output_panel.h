#pragma once

#include <QScrollArea>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

// The right-hand column: where the outputs go and what they look like, as a grouped form.
// Every control writes one member of the model when the user changes it and follows the
// model's signals otherwise; refreshing from the model never writes back.
class OutputPanel : public QScrollArea {
  Q_OBJECT

 public:
  explicit OutputPanel(model::AppModel* model, QWidget* parent = nullptr);

 // The note that changes wait for the next batch; shown while one runs.
  QWidget* runningHint() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildWarningSection(QWidget* content);
  void buildDestinationSection(QWidget* content);
  void buildFormatSection(QWidget* content);
  void buildNamingSection(QWidget* content);
  void buildPictureSection(QWidget* content);
  void buildOverlaySections(QWidget* content);
  void applyColours();

  void refreshWarning();
  void refreshDestination();
  void refreshPurpose();
  void refreshOutputSettings();
  void refreshCodecs();
  void refreshSizeHint();
  void refreshFrameRate();
  void refreshNamingRule();
  void refreshDither();
  void refreshBurnIn();
  void refreshReviewPage();
  void placeRunningHint();

  model::AppModel* model_;

  QLabel* runningHint_ = nullptr;
  QWidget* warningSection_ = nullptr;
  QLabel* warningIcon_ = nullptr;
  QLabel* warningText_ = nullptr;

  QFormLayout* destinationForm_ = nullptr;
  QLabel* folderLabel_ = nullptr;
  QPushButton* folderButton_ = nullptr;
  QCheckBox* reviewPageBox_ = nullptr;

  QWidget* purposePicker_ = nullptr;
  QButtonGroup* purposeGroup_ = nullptr;
  QComboBox* frameRateBox_ = nullptr;
  QLabel* frameRateLabel_ = nullptr;
  QComboBox* resolutionBox_ = nullptr;
  QComboBox* codecBox_ = nullptr;
  QComboBox* qualityBox_ = nullptr;
  QLabel* sizeHint_ = nullptr;
  QComboBox* audioBox_ = nullptr;
  QLabel* formatFooter_ = nullptr;

  QLineEdit* patternField_ = nullptr;
  QCheckBox* mirrorBox_ = nullptr;
  QLabel* tokensFooter_ = nullptr;

  QFormLayout* pictureForm_ = nullptr;
  QCheckBox* ditherBox_ = nullptr;
  QCheckBox* burnInBox_ = nullptr;
  QLabel* pictureFooter_ = nullptr;

  QList<QLabel*> headers_;
  QList<QLabel*> footers_;
};

}  // namespace tonaldock::ui
