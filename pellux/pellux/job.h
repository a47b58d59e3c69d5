#pragma once

// Work that may wait: run later on the host's thread by the job queue, one job per pass of the
// event loop. A job can be canceled while it waits (it is then skipped) or while it runs (its
// render polls for it).

#include <QElapsedTimer>
#include <QObject>

class Job : public QObject {
    Q_OBJECT

public:
    enum State { Waiting = 0, Running = 1, Ran = 2 };

    // Above 0 puts the job at the front of the queue.
    explicit Job(int priority);
    ~Job() override;

    int priority() const { return priority_; }
    // Waiting also for a job skipped because it was canceled.
    int state() const { return state_; }
    bool isCanceled() const { return canceled_; }
    // Milliseconds of the last run, or until it was canceled while running; -1 before.
    int elapsed() const { return elapsed_; }

    // Runs the job unless it was canceled; emits finished() after a successful run that was not
    // canceled. True when it was not canceled. An exception out of the work counts as a failed
    // run and goes no further.
    bool execute();

signals:
    void finished(Job* job);
    void canceled(Job* job);

public slots:
    virtual void cancel();

protected:
    // The work; true means success.
    virtual bool run() = 0;
    virtual void finish();

private:
    int priority_;
    int state_ = Waiting;
    bool canceled_ = false;
    int elapsed_ = -1;
    QElapsedTimer timer_;
};
