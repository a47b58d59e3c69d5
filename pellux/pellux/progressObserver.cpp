/*
 * Forwards each step when a manager exists; returning true lets reads continue.
 */
#include "pellux/progressObserver.h"

#include "pellux/progressMgr.h"

bool ProgressObserver::progress(int value, int total) {
    if (manager_) manager_->progress(value, total);
    return true;
}
