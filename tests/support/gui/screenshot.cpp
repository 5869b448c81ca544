/*
 * Grabs the widget's image and saves it as <name>.png under the build tree's screenshots folder,
 * creating the folder first.
 */
#include "tests/support/gui/screenshot.h"

#include <QPixmap>
#include <filesystem>

#include "tests/support/build_tree.h"

namespace test {

void saveScreenshot(QWidget* widget, const QString& name) {
  const std::filesystem::path folder = buildTree() / "screenshots";
  std::filesystem::create_directories(folder);
  widget->grab().save(QString::fromStdString(folder.string()) + "/" + name + ".png");
}

}  // namespace test
