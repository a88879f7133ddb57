// The HID bridge over the chooser it is given: a pick is granted and
// answered with the device's matching interfaces, a chooser that is busy
// refuses the next request, and a new page document cancels the choice under
// way and gets nothing of the old one's answers.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hid/bridge.h"
#include "hid/chooser.h"
#include "hid/service.h"
#include "test_support.h"

namespace zkv::hid {
namespace {

using nlohmann::json;
using testing::Bytes;
using testing::FakeBackend;
using testing::kConfigDescriptor;
using testing::kUpdateDescriptor;
using testing::node;

// Keeps each choice until the test answers it; busy while one is open, as the dialog is.
class ScriptedChooser final : public HidChooser {
public:
    struct State {
        std::vector<std::vector<DeviceFilter>> asked;
        Done open;
    };
    explicit ScriptedChooser(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void choose(std::vector<DeviceFilter> filters, Done done) override {
        state_->asked.push_back(std::move(filters));
        state_->open = std::move(done);
    }
    bool busy() const override { return state_->open != nullptr; }
    void cancel() override { answer(std::nullopt); }
    static void answer(const std::shared_ptr<State>& state, std::optional<DeviceIdentity> chosen) {
        Done done = std::move(state->open);
        state->open = nullptr;
        if (done) done(std::move(chosen));
    }

private:
    void answer(std::optional<DeviceIdentity> chosen) { answer(state_, std::move(chosen)); }
    std::shared_ptr<State> state_;
};

struct Settled {
    QString document;
    int call;
    bool ok;
    json value;
};

class HidBridgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensure_application(); }

    void SetUp() override {
        service_ = std::make_unique<HidService>(
            std::make_unique<FakeBackend>(std::vector<Node>{node("config", 0xA8A4, 0x2255, kConfigDescriptor, "SN1"),
                                                            node("update", 0xA8A4, 0x2255, kUpdateDescriptor, "SN1"),
                                                            node("other", 0xA8A4, 0x2255, kConfigDescriptor, "SN2")}),
            PermissionStore(std::nullopt));
        service_->start();
        ASSERT_TRUE(testing::wait_for([&] { return service_->enumerated(); }, 5000));
        bridge_ = std::make_unique<HidBridge>(*service_, std::make_unique<ScriptedChooser>(chooser_), [] { return true; });
        QObject::connect(bridge_.get(), &HidBridge::settled, [this](const QString& d, int call, bool ok, const QString& j) {
            settled_.push_back({d, call, ok, json::parse(j.toStdString())});
        });
        bridge_->attach(kPage);
    }

    DeviceIdentity identity_of(const std::string& key) {
        for (const HidDevice* d : service_->devices())
            if (d->node.key == key) return d->node.identity();
        ADD_FAILURE() << "no device " << key;
        return {};
    }

    const QString kPage = QStringLiteral("page-1");
    const QString kConfigFilter = QStringLiteral(R"([{"usagePage":65281,"usage":16}])");
    std::shared_ptr<ScriptedChooser::State> chooser_ = std::make_shared<ScriptedChooser::State>();
    std::unique_ptr<HidService> service_;
    std::unique_ptr<HidBridge> bridge_;
    std::vector<Settled> settled_;
};

TEST_F(HidBridgeTest, APickIsGrantedAndAnsweredWithTheMatchingInterfaces) {
    bridge_->requestDevice(kPage, 1, kConfigFilter);
    ASSERT_EQ(chooser_->asked.size(), 1u);
    EXPECT_EQ(chooser_->asked[0], (std::vector<DeviceFilter>{{std::nullopt, std::nullopt, 0xFF01, 0x10}}));
    EXPECT_TRUE(settled_.empty());   // until the chooser answers

    ScriptedChooser::answer(chooser_, identity_of("config"));
    ASSERT_EQ(settled_.size(), 1u);
    EXPECT_TRUE(settled_[0].ok);
    ASSERT_EQ(settled_[0].value.size(), 1u);   // the update interface does not match the filter
    EXPECT_EQ(settled_[0].value[0]["collections"][0]["usagePage"], 0xFF01);
    // The grant covers the whole physical device, and only it.
    std::vector<std::string> granted;
    for (const HidDevice* d : service_->granted_devices()) granted.push_back(d->node.key);
    EXPECT_EQ(granted, (std::vector<std::string>{"config", "update"}));

    // A cancel grants nothing more.
    bridge_->requestDevice(kPage, 2, kConfigFilter);
    ScriptedChooser::answer(chooser_, std::nullopt);
    ASSERT_EQ(settled_.size(), 2u);
    EXPECT_TRUE(settled_[1].ok);
    EXPECT_EQ(settled_[1].value, json::array());
    EXPECT_EQ(service_->granted_devices().size(), 2u);
}

TEST_F(HidBridgeTest, OneChoiceAtATimeAndNoneForAPageThatIsGone) {
    bridge_->requestDevice(kPage, 1, kConfigFilter);
    bridge_->requestDevice(kPage, 2, kConfigFilter);
    ASSERT_EQ(settled_.size(), 1u);
    EXPECT_EQ(settled_[0].call, 2);
    EXPECT_FALSE(settled_[0].ok);
    EXPECT_EQ(settled_[0].value["name"], "InvalidStateError");
    EXPECT_EQ(chooser_->asked.size(), 1u);

    // A new document cancels the open choice; the old page's call stays unanswered.
    bridge_->attach(QStringLiteral("page-2"));
    EXPECT_EQ(chooser_->open, nullptr);
    EXPECT_EQ(settled_.size(), 1u);

    // An answer on its way back when its page went away (the simulator's can
    // be) grants nothing.
    bridge_->requestDevice(QStringLiteral("page-2"), 3, kConfigFilter);
    ScriptedChooser::Done late = std::move(chooser_->open);
    chooser_->open = nullptr;
    bridge_->attach(QStringLiteral("page-3"));
    late(identity_of("config"));
    EXPECT_EQ(settled_.size(), 1u);
    EXPECT_TRUE(service_->granted_devices().empty());

    // Filters that are not a list never reach the chooser.
    bridge_->requestDevice(QStringLiteral("page-3"), 4, QStringLiteral("{\"usagePage\":1"));
    ASSERT_EQ(settled_.size(), 2u);
    EXPECT_EQ(settled_[1].value["name"], "TypeError");
    EXPECT_EQ(chooser_->asked.size(), 2u);
}

}  // namespace
}  // namespace zkv::hid
