#pragma once

// Carries the progress of long operations (reading pictures, making proxies) from whoever
// reports to whatever shows it.

#include <QObject>
#include <QString>

#include "pellux/singleton.h"

class ProgressMgr : public QObject, public Singleton<ProgressMgr> {
    Q_OBJECT

public:
    explicit ProgressMgr(QObject* parent = nullptr);

signals:
    void started(const QString& text);
    void updateProgress(int value, int total);
    void stopped();

public slots:
    void start(const QString& text);
    void progress(int value, int total);
    void stop();
};
