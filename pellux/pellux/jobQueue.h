#pragma once

// Defers jobs on the host's thread: a zero-interval timer runs one job per pass of the event
// loop, so the window stays responsive while thumbnails render. Urgent jobs (priority above 0)
// go first. The queue owns its jobs and deletes each right after it ran.

#include <QList>
#include <QObject>

#include "pellux/singleton.h"

class Job;

class JobQueue : public QObject, public Singleton<JobQueue> {
    Q_OBJECT

public:
    JobQueue();
    // Jobs still waiting are deleted with the queue.
    ~JobQueue() override;

    // Takes ownership; starts the timer when it is not running. A job already waiting keeps its
    // place.
    void add(Job* job);
    // The waiting jobs in running order; the viewer renders only while it is empty.
    const QList<Job*>& jobs() const { return jobs_; }
    bool isEmpty() const { return jobs_.isEmpty(); }
    // A job is waiting or one is running right now (it may be processing events).
    bool isRunning() const { return running_; }
    bool isBusy() const { return running_ || !jobs_.isEmpty(); }
    bool isTimerRunning() const { return timerId_ != 0; }
    // The job running now (taken off the list), or null.
    Job* runningJob() const { return running_; }
    // Cancels the running job, if any, so that its render stops at its next poll: done before
    // a modal dialog opens, so that the dialog does not wait inside a render.
    void cancelRunning();

public slots:
    // Stops the timer and deletes every waiting job without running it; a running job is
    // canceled.
    void clear();

protected:
    // Runs the first job, then stops the timer when none is left.
    void timerEvent(QTimerEvent* event) override;

private:
    void stopTimer();

    QList<Job*> jobs_;
    int timerId_ = 0;
    // A job that processes events lets the timer fire again; the queue then waits for it
    // instead of running a second job inside the first.
    Job* running_ = nullptr;
};
