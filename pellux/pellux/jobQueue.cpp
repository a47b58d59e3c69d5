#include "pellux/jobQueue.h"

#include <QTimerEvent>
#include <utility>

#include "pellux/job.h"

JobQueue::JobQueue() : Singleton<JobQueue>(this) {}

JobQueue::~JobQueue() {
    stopTimer();
    jobs_.clear();  // the jobs are children: QObject deletes them
}

void JobQueue::add(Job* job) {
    // A job handed in twice would run and be deleted twice: it keeps its first place.
    if (!job || jobs_.contains(job)) return;
    job->setParent(this);
    if (job->priority() > 0)
        jobs_.prepend(job);
    else
        jobs_.append(job);
    if (timerId_ == 0) timerId_ = startTimer(0);
}

void JobQueue::clear() {
    stopTimer();
    // A job running now (this is called from inside its render) stops at its next poll and
    // is deleted when it returns.
    cancelRunning();
    // Taken off the list before deleting, so that nothing reached from a destructor sees a
    // job that is half gone.
    const QList<Job*> pending = std::exchange(jobs_, {});
    for (Job* job : pending) delete job;
}

void JobQueue::stopTimer() {
    if (timerId_ != 0) killTimer(timerId_);
    timerId_ = 0;
}

void JobQueue::cancelRunning() {
    if (running_) running_->cancel();
}

void JobQueue::timerEvent(QTimerEvent*) {
    if (running_) return;
    if (!jobs_.isEmpty()) {
        // The running mark and the job go however the run ends.
        struct Running {
            JobQueue& queue;
            ~Running() { delete std::exchange(queue.running_, nullptr); }
        } running{*this};
        running_ = jobs_.takeFirst();
        running_->execute();
    }
    // A job that was added while one ran may have found the timer running: it goes on then.
    if (jobs_.isEmpty()) stopTimer();
}
