/*
 * Turns each status call into one newStatus signal for whatever shows it.
 */
#include "pellux/statusMgr.h"

StatusMgr::StatusMgr(QObject* parent) : QObject(parent), Singleton<StatusMgr>(this) {}

void StatusMgr::message(const QString& text, int timeout) {
    emit newStatus(text, timeout);
}

void StatusMgr::message(const QString& text) {
    emit newStatus(text, 0);
}

void StatusMgr::clear() {
    // Clearing sends an empty text with no timeout.
    emit newStatus(QString(), 0);
}
