#include "shell/qt_single_instance.h"

namespace zkv::shell {

namespace {

class SingleInstanceService final : public Service {
public:
    explicit SingleInstanceService(SecondInstanceCallback callback) : callback_(std::move(callback)) {}
    std::string_view name() const override { return "single-instance"; }

private:
    SecondInstanceCallback callback_;
};

}  // namespace

std::unique_ptr<Service> make_single_instance_service(SecondInstanceCallback callback) {
    return std::make_unique<SingleInstanceService>(std::move(callback));
}

}  // namespace zkv::shell
