#include "pellux/job.h"

Job::Job(int priority) : priority_(priority) {}

Job::~Job() = default;

bool Job::execute() {
    timer_.start();
    if (canceled_) return false;
    state_ = Running;
    const bool ok = run();
    elapsed_ = int(timer_.elapsed());
    if (ok && !canceled_) finish();
    state_ = Ran;
    return !canceled_;
}

void Job::cancel() {
    canceled_ = true;
    if (state_ == Running && timer_.isValid()) elapsed_ = int(timer_.elapsed());
    emit canceled(this);
}

void Job::finish() {
    emit finished(this);
}
