#pragma once
// Keeps a picture of a widget for looking at: <build>/screenshots/<name>.png of the build tree
// the running test belongs to.

#include <QString>
#include <QWidget>

namespace test {

void saveScreenshot(QWidget* widget, const QString& name);

}  // namespace test
