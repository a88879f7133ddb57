#include "lib/host_command.h"

#include <string_view>

namespace zkv {

bool dispatch_command(shell::Invoke& call) {
    (void)call;
    return false;
}

}  // namespace zkv
