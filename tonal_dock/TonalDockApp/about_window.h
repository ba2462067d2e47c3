#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace tonaldock::app {

// The About window: what the application does, which version this is, who provides it, how
// it treats the user's data and which libraries it is built from. Static apart from the
// version line and the update server's name, both facts of the build.
class AboutWindow : public QWidget {
  Q_OBJECT

 public:
  // The build's facts the window shows; `ofThisBuild()` reads them from the build.
  struct BuildFacts {
    QString version;
    QString buildNumber;
    // Host of the update feed; empty when this build has no update check.
    QString updateHost;
    static BuildFacts ofThisBuild();
  };

  explicit AboutWindow(QWidget* parent = nullptr);
  explicit AboutWindow(const BuildFacts& facts, QWidget* parent = nullptr);

  // "Version 1.2.0 (57)", with an em dash for a missing part.
  static QString versionLine(const QString& version, const QString& buildNumber);

 private:
  void refreshIcon();

  QLabel* icon_ = nullptr;
};

}  // namespace tonaldock::app
