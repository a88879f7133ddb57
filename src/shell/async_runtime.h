#pragma once
// A small async task runtime: a fixed set of worker threads that run tasks
// in the order they were spawned. Nobody has to wait for a task; shutdown()
// runs what is queued and joins the workers.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zkv::shell {

class AsyncRuntime {
public:
    explicit AsyncRuntime(std::size_t workers = 0);   // 0: one per core, at least 2
    ~AsyncRuntime();
    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;

    // Queues the task; false once the runtime has been shut down.
    bool spawn(std::function<void()> task);

    // Lets the queued tasks finish, then joins the workers. Idempotent.
    void shutdown();

    std::size_t worker_count() const { return workers_.size(); }
    // True on one of this runtime's worker threads.
    bool on_worker_thread() const;

private:
    void work();

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace zkv::shell
