#include "shell/async_runtime.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace zkv::shell {

AsyncRuntime::AsyncRuntime(std::size_t workers) {
    if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
    workers_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

AsyncRuntime::~AsyncRuntime() { shutdown(); }

bool AsyncRuntime::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        queue_.push_back(std::move(task));
    }
    ready_.notify_one();
    return true;
}

void AsyncRuntime::shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && workers_.empty()) return;
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : workers_) {
        if (!t.joinable()) continue;
        if (t.get_id() == std::this_thread::get_id()) t.detach();   // shut down from one of our own tasks
        else t.join();
    }
    std::lock_guard lock(mutex_);
    workers_.clear();
}

bool AsyncRuntime::on_worker_thread() const {
    std::lock_guard lock(mutex_);
    const auto self = std::this_thread::get_id();
    return std::any_of(workers_.begin(), workers_.end(), [&](const std::thread& t) { return t.get_id() == self; });
}

void AsyncRuntime::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;   // stopping and nothing left
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            task();
        } catch (const std::exception& e) {
            // A failing task must not take the process down with it.
            std::fprintf(stderr, "zk-vorsel: async task failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "zk-vorsel: async task failed\n");
        }
    }
}

}  // namespace zkv::shell
