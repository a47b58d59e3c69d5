#pragma once

#include "pellux/globals.h"

// The globals of a test run, with the host bridge's short name.
class TestGlobals : public Globals {
public:
    QString shortName() const override { return QStringLiteral("zqv"); }
    QString noticeText() const override { return QStringLiteral("Notice"); }
    QIcon applicationIcon() const override { return QIcon(); }
};
