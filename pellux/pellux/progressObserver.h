#pragma once

#include "pellux/image.h"

class ProgressMgr;

// Forwards the progress of reading a picture to the progress manager; never stops a read.
class ProgressObserver : public Image::ProgressHandler {
public:
    // The manager may be null (no window shows progress): progress is then dropped.
    explicit ProgressObserver(ProgressMgr* manager) : manager_(manager) {}

    bool progress(int value, int total) override;

private:
    ProgressMgr* manager_;
};
