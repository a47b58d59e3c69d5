/*
 * Turns each call to its slots into the matching signal, so a reporter never needs to know the
 * display.
 */
#include "pellux/progressMgr.h"

ProgressMgr::ProgressMgr(QObject* parent) : QObject(parent), Singleton<ProgressMgr>(this) {}

void ProgressMgr::start(const QString& text) {
    emit started(text);
}

void ProgressMgr::progress(int value, int total) {
    emit updateProgress(value, total);
}

void ProgressMgr::stop() {
    emit stopped();
}
