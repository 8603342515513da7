// For window tests: the screenshot of a widget as drawn now.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QWidget>
#include <string>

#include "admin/forms/testing/fixture_gateway.h"

namespace qor::admin::testing {

// Saves the widget into build/tests/artifacts/<name>.
inline void SaveShot(QWidget* widget, const std::string& name) {
  QApplication::processEvents();
  EXPECT_TRUE(widget->grab().save(QString::fromStdString(ArtifactsDir() + "/" + name))) << name;
}

}  // namespace qor::admin::testing
