#pragma once

// A fresh widget application with the dark style for every test, as every filter run makes
// its own; settings and user data in the test program's temporary folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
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

// Types the text into the widget key by key, as a keyboard does; characters beyond ASCII (the
// minus sign U+2212) arrive as keys that carry only their text.
void typeKeys(QWidget* widget, const QString& text);

// One notch of the mouse wheel (delta 120 up, -120 down) at a point of the page, delivered as
// the window system delivers it: to the widget under the pointer, then to each parent in turn
// until one takes it. Returns the widget under the pointer.
QWidget* wheelAt(QWidget* page, const QPoint& at, int delta);

}  // namespace vtest
