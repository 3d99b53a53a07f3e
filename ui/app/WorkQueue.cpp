#include "ui/app/WorkQueue.h"

#include <QTimer>

#include <atomic>
#include <utility>

namespace vx {

namespace {

std::mutex g_uiMutex;
std::deque<std::function<void()>> g_uiQueue;
// Jobs of every work queue posted and not yet run or dropped: while any is,
// the window's drain keeps its timer going.
std::atomic<int> g_jobsOut{0};

}  // namespace

CWorkQueue::CWorkQueue() : thread_([this] { Run(); }) { InstallUiDrain(); }

CWorkQueue::~CWorkQueue() {
    DropQueued();
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void CWorkQueue::Post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    ++g_jobsOut;
    WakeUiDrain();
    wake_.notify_one();
}

void CWorkQueue::DropQueued() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(jobs_);
    }
    g_jobsOut -= int(dropped.size());
    // Destroyed here, outside the lock: a job may hold what others wait for.
}

void CWorkQueue::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        --g_jobsOut;  // after the job handed its result over
    }
}

// Lives on the user-interface thread and collects what workers posted on a
// short timer, which runs only while jobs are out: a worker never calls into
// Qt, so nothing of ours crosses threads through Qt's event queue.
class CUiDrain : public QObject {
public:
    CUiDrain() {
        timer_.setInterval(kDrainMs);
        QObject::connect(&timer_, &QTimer::timeout, this, &CUiDrain::Drain);
    }
    void Wake() {
        if (!timer_.isActive()) timer_.start();
    }

private:
    static constexpr int kDrainMs = 15;

    void Drain() {
        // Read first: a job hands its result over before it counts as done.
        const bool idle = g_jobsOut.load() == 0;
        std::deque<std::function<void()>> ready;
        {
            std::lock_guard lock(g_uiMutex);
            ready.swap(g_uiQueue);
        }
        for (auto& f : ready) f();
        if (idle && ready.empty()) timer_.stop();
    }

    QTimer timer_;
};

namespace {

CUiDrain& TheDrain() {
    static CUiDrain* drain = new CUiDrain;  // kept for the life of the process
    return *drain;
}

}  // namespace

void InstallUiDrain() { (void)TheDrain(); }

void WakeUiDrain() { TheDrain().Wake(); }

void PostToUi(std::function<void()> f) {
    std::lock_guard lock(g_uiMutex);
    g_uiQueue.push_back(std::move(f));
}

}  // namespace vx
