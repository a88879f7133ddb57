#pragma once
// A thread with a name and a stack size of its own, on POSIX threads.

#include <cstddef>
#include <functional>
#include <string_view>

#include "shell/result.h"

namespace zkv::shell {

// Runs `body` on a new thread named `name` (at most 15 characters are kept)
// with a stack of `stack_size` bytes and waits until it has ended. The
// system's reason when the thread cannot be created.
Result<> run_on_posix_thread(std::string_view name, std::size_t stack_size, std::function<void()> body);

}  // namespace zkv::shell
