#pragma once
// The single-instance service: a second start hands over to the running
// instance and exits.

#include <memory>

#include "shell/shell.h"

namespace zkv::shell {

std::unique_ptr<Service> make_single_instance_service(SecondInstanceCallback callback);

}  // namespace zkv::shell
