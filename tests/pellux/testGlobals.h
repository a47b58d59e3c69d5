#pragma once

#include "pellux/globals.h"
#include "pellux/imageSource.h"

// The globals of a test run, with the host bridge's short name and the picture source the test
// gives the viewer (none by default).
class TestGlobals : public Globals {
public:
    ImageSource* target = nullptr;
    ImageSource* targetSource() const override { return target; }
    QString shortName() const override { return QStringLiteral("zqv"); }
    QString noticeText() const override { return QStringLiteral("Notice"); }
    QIcon applicationIcon() const override { return QIcon(); }
};
