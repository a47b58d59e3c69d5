#pragma once

// A fresh widget application with the dark style for every test, as every filter run makes
// its own; settings and user data in the test program's temporary folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <memory>

class PelluxStyle;

namespace vtest {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<QApplication> app;
    PelluxStyle* style = nullptr;
};

// Largest difference of the red, green, blue and alpha components.
int colorDistance(const QColor& a, const QColor& b);

}  // namespace vtest
