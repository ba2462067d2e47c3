#include "tonal_dock/main_window/source_panel.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "TonalDockCore/batch/status_texts.h"
#include "tonal_dock/main_window/activity_indicator.h"
#include "tonal_dock/main_window/file_list_view.h"
#include "tonal_dock/main_window/link_button.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/main_window/style/symbols.h"
#include "tonal_dock/model/app_model.h"

namespace tonaldock::ui {

namespace {

// A centred column 8 pixels apart that fills its page.
QVBoxLayout* centredColumn(QWidget* page, int padding) {
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(padding, padding, padding, padding);
  column->setSpacing(8);
  column->addStretch(1);
  return column;
}

}  // namespace

SourcePanel::SourcePanel(model::AppModel* model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      chooseFolder_(new QAction(symbol(QStringLiteral("folder.badge.plus")),
                                tr("Quellordner wählen"), this)),
      mainArea_(new QStackedWidget(this)),
      emptyPage_(new QWidget(mainArea_)),
      problem_(new QLabel(emptyPage_)),
      scanningPage_(new QWidget(mainArea_)),
      scanningText_(new QLabel(tr("Wird durchsucht…"), scanningPage_)),
      fileList_(new FileListView(model, mainArea_)),
      divider_(new QWidget(this)),
      recursive_(new QCheckBox(tr("Unterordner einbeziehen"), this)),
      proxiesOnly_(new QCheckBox(tr("Nur Proxies"), this)) {
  chooseFolder_->setObjectName(QStringLiteral("chooseSourceFolder"));
  chooseFolder_->setToolTip(tr("Ordner mit Clips wählen – oder einfach ins Fenster ziehen (Strg+O)"));
  chooseFolder_->setShortcut(QKeySequence::Open);
  connect(chooseFolder_, &QAction::triggered, model_, [this] { model_->chooseSourceFolder(); });

  // No folder yet.
  auto* invitation = new QLabel(tr("Ordner mit Clips hierher ziehen."), emptyPage_);
  invitation->setFont(systemFont(15, QFont::Medium));
  invitation->setAlignment(Qt::AlignCenter);
  invitation->setWordWrap(true);
  auto* chooseLink = new LinkButton(tr("Oder Ordner wählen …"), emptyPage_);
  chooseLink->setFont(systemFont(12));
  connect(chooseLink, &QAbstractButton::clicked, model_, [this] { model_->chooseSourceFolder(); });
  problem_->setObjectName(QStringLiteral("sourceFolderProblem"));
  problem_->setTextFormat(Qt::PlainText);
  problem_->setFont(systemFont(12));
  problem_->setAlignment(Qt::AlignCenter);
  problem_->setWordWrap(true);
  auto* emptyColumn = centredColumn(emptyPage_, 20);
  emptyColumn->addWidget(problem_);
  emptyColumn->addWidget(invitation);
  emptyColumn->addWidget(chooseLink, 0, Qt::AlignHCenter);
  emptyColumn->addStretch(1);

  // Scanning.
  auto* spinner = new ActivityIndicator(16, scanningPage_);
  spinner->setObjectName(QStringLiteral("scanningIndicator"));
  scanningText_->setFont(calloutFont());
  scanningText_->setAlignment(Qt::AlignCenter);
  auto* scanningColumn = centredColumn(scanningPage_, 0);
  scanningColumn->addWidget(spinner, 0, Qt::AlignHCenter);
  scanningColumn->addWidget(scanningText_);
  scanningColumn->addStretch(1);

  mainArea_->addWidget(emptyPage_);
  mainArea_->addWidget(scanningPage_);
  mainArea_->addWidget(fileList_);

  divider_->setObjectName(QStringLiteral("divider"));
  divider_->setFixedHeight(1);
  divider_->setAutoFillBackground(true);

  auto* options = new QVBoxLayout;
  options->setContentsMargins(14, 10, 14, 10);
  options->setSpacing(6);
  for (QCheckBox* option : {recursive_, proxiesOnly_}) {
    option->setFont(systemFont(12));
    options->addWidget(option, 0, Qt::AlignLeft);
  }
  recursive_->setObjectName(QStringLiteral("recursive"));
  proxiesOnly_->setObjectName(QStringLiteral("proxiesOnly"));
  connect(recursive_, &QCheckBox::toggled, this, [this](bool on) {
    ScannerSettings settings = model_->scannerSettings();
    settings.recursive = on;
    model_->setScannerSettings(settings);
  });
  connect(proxiesOnly_, &QCheckBox::toggled, this, [this](bool on) {
    ScannerSettings settings = model_->scannerSettings();
    settings.proxiesOnly = on;
    model_->setScannerSettings(settings);
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(mainArea_, 1);
  layout->addWidget(divider_);
  layout->addLayout(options);

  connect(model_, &model::AppModel::sourceFolderChanged, this, &SourcePanel::refreshMainArea);
  connect(model_, &model::AppModel::isScanningChanged, this, &SourcePanel::refreshMainArea);
  connect(model_, &model::AppModel::sourceFolderProblemChanged, this,
          &SourcePanel::refreshProblem);
  connect(model_, &model::AppModel::scannerSettingsChanged, this, &SourcePanel::refreshOptions);
  followPalette(this, [this] { applyColours(); });
  refreshMainArea();
  refreshProblem();
  refreshOptions();
}

void SourcePanel::refreshProblem() {
  const auto& problem = model_->sourceFolderProblem();
  problem_->setText(problem.value_or(QString()));
  problem_->setVisible(problem.has_value());
}

void SourcePanel::refreshMainArea() {
  if (!model_->sourceFolder()) {
    mainArea_->setCurrentWidget(emptyPage_);
  } else if (model_->isScanning()) {
    mainArea_->setCurrentWidget(scanningPage_);
  } else {
    mainArea_->setCurrentWidget(fileList_);
  }
}

void SourcePanel::refreshOptions() {
  const ScannerSettings& settings = model_->scannerSettings();
  const QSignalBlocker quietRecursive(recursive_);
  const QSignalBlocker quietProxies(proxiesOnly_);
  recursive_->setChecked(settings.recursive);
  proxiesOnly_->setChecked(settings.proxiesOnly);
  // What counts as a proxy is the scanner's rule; the box says it in full.
  proxiesOnly_->setToolTip(QString::fromStdString(proxyRuleText(settings)) + QLatin1Char('\n') +
                           tr("Aus: auch Originalmaterial wird verarbeitet."));
}

void SourcePanel::applyColours() {
  // The divider and the secondary text take their colours from the panel's own palette, which
  // no one sets, so they follow every change of the window's.
  QPalette line = divider_->palette();
  line.setColor(QPalette::Window, separator(palette()));
  divider_->setPalette(line);
  setTextColor(scanningText_, secondaryText(palette()));
  setTextColor(problem_, brandAmber(palette()));
}

}  // namespace tonaldock::ui
