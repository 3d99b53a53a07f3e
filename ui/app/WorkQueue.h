#pragma once
// A worker thread that runs jobs one after another in the order queued, and
// the way back: PostToUi runs a function on the user-interface thread at its
// next turn of a short timer. Both hand their functions over through a
// standard mutex rather than through Qt's pools and event queue, whose locks
// the thread sanitizer cannot see (Qt is not built with it).
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vx {

class CWorkQueue {
public:
    CWorkQueue();
    // Drops the jobs not started and waits for the one running, if any.
    ~CWorkQueue();
    CWorkQueue(const CWorkQueue&) = delete;
    CWorkQueue& operator=(const CWorkQueue&) = delete;

    // Called on the user-interface thread.
    void Post(std::function<void()> job);
    // Drops the jobs not started yet (they are destroyed, not run).
    void DropQueued();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool ending_ = false;
    std::thread thread_;
};

// Makes the collector of what PostToUi hands over; called on the
// user-interface thread (a work queue does it when it is made).
void InstallUiDrain();
// Keeps the collector going while jobs are out (a work queue's Post does it).
void WakeUiDrain();
// From any thread: runs `f` on the user-interface thread within moments.
void PostToUi(std::function<void()> f);

}  // namespace vx
