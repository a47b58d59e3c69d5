#pragma once

// A fresh Qt application for every test, as every filter run makes its own, with settings and
// user data in a temporary folder of the test program rather than the user's own.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QString>
#include <memory>

namespace vtest {

// The temporary settings folder of this test program (made on first use, removed at exit).
QString testConfigDir();
// Points the settings and the user's data, config and cache folders at the temporary folder
// (once per program); every fixture that makes an application calls it first.
void useTestFolders();

class QtAppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<QGuiApplication> app;
};

}  // namespace vtest
