#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tonaldock::ui {

class Panel;

// One section of a grouped settings form: a small header above a rounded card. The caller
// fills content(), a vertical box inside the card.
class FormSection : public QWidget {
  Q_OBJECT

 public:
  explicit FormSection(const QString& title, QWidget* parent = nullptr);

  QVBoxLayout* content() const { return content_; }
  QLabel* header() const { return header_; }

 private:
  void applyColours();

  QLabel* header_;
  Panel* card_;
  QVBoxLayout* content_;
};

}  // namespace tonaldock::ui
