/*
 * Runs one job on a thread of its own and blocks the caller until it is over, so the job can live
 * on the caller's stack.
 */
#include "shell/application/posix_thread.h"

#include <pthread.h>

#include <cstring>
#include <string>

namespace zkv::shell {

namespace {

struct Job {
    std::string name;
    std::function<void()> body;
};

void* thread_main(void* arg) {
    auto* job = static_cast<Job*>(arg);
    ::pthread_setname_np(::pthread_self(), job->name.c_str());
    job->body();
    return nullptr;
}

}  // namespace

Result<> run_on_posix_thread(std::string_view name, std::size_t stack_size, std::function<void()> body) {
    // Linux allows a thread name of 16 bytes with its end mark; a longer one would be refused and
    // the thread left unnamed.
    Job job{std::string(name.substr(0, 15)), std::move(body)};
    pthread_attr_t attr;
    int rc = ::pthread_attr_init(&attr);
    if (rc == 0) {
        rc = ::pthread_attr_setstacksize(&attr, stack_size);
        pthread_t thread{};
        // These calls return their error number instead of setting errno, so rc itself goes to
        // strerror.
        if (rc == 0) rc = ::pthread_create(&thread, &attr, thread_main, &job);
        ::pthread_attr_destroy(&attr);
        if (rc == 0) ::pthread_join(thread, nullptr);
    }
    if (rc != 0) return failure(std::strerror(rc));
    return success();
}

}  // namespace zkv::shell
