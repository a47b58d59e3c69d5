#include "pellux/job.h"

#include <exception>

Job::Job(int priority) : priority_(priority) {}

Job::~Job() = default;

bool Job::execute() {
    timer_.start();
    if (canceled_) return false;
    state_ = Running;
    // A job that throws has failed: the exception stops here, so that the queue and the
    // event loop that run it go on.
    bool ok = false;
    try {
        ok = run();
    } catch (const std::exception&) {
        ok = false;
    } catch (...) {
        ok = false;
    }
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
