/*
 * Each test hands heap-allocated LogJob objects to a fresh JobQueue and advances the queue in one
 * of two ways: tick() sends single timer events, and drain() pumps the event loop until the
 * queue's timer stops. Every job appends "run", "finished" or "canceled" lines to the fixture's
 * shared log. The tests then compare that log, or only its run entries, against the expected
 * order. QPointer watches show which jobs the queue has already deleted. The cases cover priority
 * order, cancellation before and during a run, duplicates, failure, exceptions, clearing,
 * reentrant timer events and jobs added mid-run.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <QTimerEvent>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "pellux/job.h"
#include "pellux/jobQueue.h"
#include "tests/support/qtApp.h"

// Deferred jobs on the host's thread: order, cancellation, one job per timer event.
namespace {

// A Job that writes its own run and the signals it emits, tagged with its name, into a log it
// holds by reference, so the fixture's log must outlive every job.
class LogJob : public Job {
public:
    LogJob(QStringList& log, QString name, int priority = 0)
        : Job(priority), log_(log), name_(std::move(name)) {
        // Also checks that the signal carries this very job; the line appears only when a run
        // ended without failure or cancel, as the failing and canceled cases show.
        connect(this, &Job::finished, [this](Job* j) {
            EXPECT_EQ(j, this);
            log_ << "finished " + name_;
        });
        connect(this, &Job::canceled, [this](Job*) { log_ << "canceled " + name_; });
    }

    // Optional body of run(); when empty the run succeeds, and tests set it to fail, throw,
    // cancel, clear or add jobs from inside a run.
    std::function<bool()> work;

protected:
    bool run() override {
        // Logged before work is called, so "run x" is recorded even when work returns false or
        // throws.
        log_ << "run " + name_;
        return work ? work() : true;
    }

private:
    QStringList& log_;
    QString name_;
};

class JobQueueTest : public vtest::QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        // A new queue per test, so waiting jobs and timer state never carry over between tests.
        queue = std::make_unique<JobQueue>();
    }
    void TearDown() override {
        // Destroying the queue deletes jobs still waiting, and it happens before the base fixture
        // tears down.
        queue.reset();
        QtAppTest::TearDown();
    }
    // The caller owns the new job until it is added; once added, the queue deletes it.
    LogJob* job(const QString& name, int priority = 0) { return new LogJob(log, name, priority); }
    // One timer event, as the queue's zero-interval timer delivers it.
    void tick() {
        // Delivered synchronously with sendEvent, so the queue handles exactly one timer event
        // before tick() returns, without waiting for the real timer.
        QTimerEvent event(0);
        QCoreApplication::sendEvent(queue.get(), &event);
    }
    // Lets the event loop run the queue dry.
    void drain() {
        // The 1000-pass limit keeps a queue that never stops from hanging the test; the assertion
        // turns that into a failure.
        for (int i = 0; i < 1000 && queue->isTimerRunning(); ++i) QCoreApplication::processEvents();
        ASSERT_FALSE(queue->isTimerRunning());
    }
    QStringList runs() const {
        // Keeps only run entries without their four-character prefix, e.g. "run j2" becomes "j2".
        QStringList out;
        for (const QString& s : log)
            if (s.startsWith("run ")) out << s.mid(4);
        return out;
    }

    QStringList log;
    std::unique_ptr<JobQueue> queue;
};

using Names = QStringList;

// Worked case {0, 5, 0, 1}: j1 and j3 are urgent, and the later one runs first, so the order is j3
// then j1, even though j1's priority is higher; the rest then run in add order, j0 then j2.
TEST_F(JobQueueTest, UrgentJobsGoFirstLatestUrgentFirst) {
    struct Case {
        std::vector<int> priorities;
        Names order;
    };
    const Case cases[] = {
        {{0, 0, 1}, {"j2", "j0", "j1"}},
        {{1, 1}, {"j1", "j0"}},
        {{0, 5, 0, 1}, {"j3", "j1", "j0", "j2"}},
        {{-1, 0}, {"j0", "j1"}},  // only above 0 is urgent
    };
    for (const Case& c : cases) {
        // The same queue serves every case; drain() leaves it empty, so only the log needs
        // resetting.
        log.clear();
        for (size_t i = 0; i < c.priorities.size(); ++i)
            queue->add(job(QString("j%1").arg(i), c.priorities[i]));
        drain();
        EXPECT_EQ(runs(), c.order);
    }
}

// A single tick runs one job and deletes it at once, while the second job stays Waiting and the
// timer keeps going.
TEST_F(JobQueueTest, OneJobPerTimerEventAndEachIsDeletedAfterItRan) {
    QPointer<Job> first = job("a"), second = job("b");
    queue->add(first);
    queue->add(second);
    EXPECT_TRUE(queue->isTimerRunning());
    tick();
    EXPECT_EQ(runs(), Names{"a"});
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second->state(), Job::Waiting);
    EXPECT_TRUE(queue->isTimerRunning());
    tick();
    EXPECT_EQ(runs(), (Names{"a", "b"}));
    EXPECT_TRUE(queue->isEmpty());
    EXPECT_FALSE(queue->isTimerRunning());  // stopped after the last job
    queue->add(job("c"));
    EXPECT_TRUE(queue->isTimerRunning());  // a new timer for new work
    drain();
    EXPECT_EQ(runs(), (Names{"a", "b", "c"}));
}

// Each cancel() emits canceled again, as the two log lines show, but the job stays Waiting with
// elapsed -1 because it never ran; the queue deletes it only when its turn comes.
TEST_F(JobQueueTest, JobCanceledWhileWaitingNeverRunsAndIsDeletedInItsTurn) {
    LogJob* waiting = job("w");
    QPointer<Job> watched = waiting;
    queue->add(waiting);
    queue->add(job("x"));
    waiting->cancel();
    waiting->cancel();
    EXPECT_EQ(waiting->state(), Job::Waiting);
    EXPECT_EQ(waiting->elapsed(), -1);
    tick();  // its turn: skipped and deleted
    EXPECT_TRUE(watched.isNull());
    EXPECT_TRUE(runs().empty());
    drain();
    EXPECT_EQ(log, (Names{"canceled w", "canceled w", "run x", "finished x"}));
}

// Calls execute() directly, without a queue: a cancel during the run makes execute() return false
// and suppresses finished, yet the state still becomes Ran with an elapsed time.
TEST_F(JobQueueTest, JobCanceledWhileRunningDoesNotFinish) {
    bool stateDuringRun = false, executeResult = true;
    LogJob* running = job("r");
    running->work = [&] {
        stateDuringRun = running->state() == Job::Running;
        running->cancel();  // as its source's beginChange() would
        return true;
    };
    // Observe the result of execute() directly, as the queue ignores it.
    executeResult = running->execute();
    EXPECT_TRUE(stateDuringRun);
    EXPECT_FALSE(executeResult);
    EXPECT_EQ(running->state(), Job::Ran);
    EXPECT_GE(running->elapsed(), 0);
    EXPECT_EQ(log, (Names{"run r", "canceled r"}));
    // Never added to a queue, so the test owns it and deletes it.
    delete running;
}

// The second add of the same pointer has no effect; the urgent u still goes first and t runs once.
TEST_F(JobQueueTest, JobAddedTwiceRunsOnce) {
    LogJob* twice = job("t");
    queue->add(twice);
    queue->add(job("u", 1));
    queue->add(twice);
    drain();
    EXPECT_EQ(runs(), (Names{"u", "t"}));
}

// A false result from run() emits neither finished nor canceled.
TEST_F(JobQueueTest, FailedRunDoesNotFinish) {
    LogJob* failing = job("f");
    failing->work = [] { return false; };
    queue->add(failing);
    drain();
    EXPECT_EQ(log, Names{"run f"});
}

TEST_F(JobQueueTest, ClearDeletesPendingJobsWithoutRunningThemAndStopsTheTimer) {
    QPointer<Job> a = job("a"), b = job("b");
    queue->add(a);
    queue->add(b);
    // Deletes both jobs synchronously; the processEvents call below shows no leftover timer event
    // runs anything afterwards.
    queue->clear();
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
    EXPECT_TRUE(queue->isEmpty());
    EXPECT_FALSE(queue->isTimerRunning());
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.empty());
}

TEST_F(JobQueueTest, QueueDeletesWaitingJobsWithItself) {
    QPointer<Job> left;
    {
        // A queue on the stack: going out of scope deletes its waiting job without ever running
        // it.
        JobQueue other;
        left = new LogJob(log, "left");
        other.add(left);
    }
    EXPECT_TRUE(left.isNull());
    EXPECT_TRUE(log.empty());
}

// A thumbnail render processes pending events while it polls for cancellation; the queue's
// timer fires meanwhile and must not start the next job inside the running one.
TEST_F(JobQueueTest, JobThatProcessesEventsDoesNotLetAnotherJobRunInsideIt) {
    // depth counts run() calls currently on the stack; deepest staying 1 shows that neither the
    // event loop nor a direct tick started a job inside another.
    int depth = 0, deepest = 0;
    for (const char* name : {"a", "b", "c"}) {
        LogJob* j = job(name);
        j->work = [&] {
            deepest = std::max(deepest, ++depth);
            for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
            tick();  // a timer event delivered straight into the running queue
            --depth;
            return true;
        };
        queue->add(j);
    }
    drain();
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(runs(), (Names{"a", "b", "c"}));
}

// The job added during first's run waits its turn and runs on a later event.
TEST_F(JobQueueTest, JobAddedWhileAnotherRunsIsRunLater) {
    LogJob* first = job("first");
    first->work = [&] {
        queue->add(job("late"));
        return true;
    };
    queue->add(first);
    drain();
    EXPECT_EQ(runs(), (Names{"first", "late"}));
}

// The exception counts as a failure: no finished for bad, runningJob is reset, and next still runs
// and finishes.
TEST_F(JobQueueTest, AJobThatThrowsFailsAndTheQueueGoesOn) {
    LogJob* bad = job("bad");
    bad->work = []() -> bool { throw std::runtime_error("broken render"); };
    queue->add(bad);
    queue->add(job("next"));
    drain();
    EXPECT_EQ(log, (QStringList{"run bad", "run next", "finished next"}));
    EXPECT_EQ(queue->runningJob(), nullptr);
    EXPECT_FALSE(queue->isTimerRunning());
}

TEST_F(JobQueueTest, ClearingFromInsideARunCancelsTheRunningJob) {
    // Loading a document from inside a render (its events are processed) clears the queue.
    LogJob* running = job("running");
    bool canceledInside = false;
    // clear() from inside run() marks the running job canceled, drops the waiting one unrun and
    // leaves no running job.
    running->work = [&] {
        queue->clear();
        canceledInside = running->isCanceled();
        return true;
    };
    queue->add(running);
    queue->add(job("waiting"));
    drain();
    EXPECT_TRUE(canceledInside);
    EXPECT_EQ(runs(), (Names{"running"}));
    EXPECT_EQ(queue->runningJob(), nullptr);
}

}  // namespace
