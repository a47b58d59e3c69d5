#pragma once

// Carries status-bar texts from whoever reports to whatever shows them.

#include <QObject>
#include <QString>

#include "pellux/singleton.h"

class StatusMgr : public QObject, public Singleton<StatusMgr> {
    Q_OBJECT

public:
    explicit StatusMgr(QObject* parent = nullptr);

signals:
    // Shown for `timeout` milliseconds when above 0, else until replaced.
    void newStatus(const QString& message, int timeout);

public slots:
    void message(const QString& message, int timeout);
    void message(const QString& message);
    void clear();
};
