#include "lib/app_setup.h"

namespace zkv {

shell::Result<> app_setup(shell::Application& app) {
    (void)app;
    return shell::success();
}

}  // namespace zkv
