// The HID service over a scripted backend: which devices pages can see,
// grants, and what reaches the node on writes and the page on reads.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hid/chooser.h"
#include "hid/reports.h"
#include "hid/service.h"
#include "test_support.h"

namespace zkv::hid {
namespace {

using testing::Bytes;
using testing::error_of;
using testing::FakeBackend;
using testing::kConfigDescriptor;
using testing::kUpdateDescriptor;
using testing::node;

// A node with this descriptor alone is left out of the list. Joined with another descriptor, only
// its own collection is left out and the node stays.
const Bytes kFidoDescriptor = {0x06, 0xD0, 0xF1, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x20, 0x15, 0x00, 0x26, 0xFF,
                               0x00, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0x09, 0x21, 0x15, 0x00, 0x26, 0xFF,
                               0x00, 0x75, 0x08, 0x95, 0x40, 0x91, 0x02, 0xC0};

// Joins two report descriptors into that of a node with both sets of collections, those of the
// first argument in front. The first is taken by value, so the constants stay as they are.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each test lists its own nodes through start() and then plays the device by calling the backend's
// listener. The open and send helpers turn the service's callbacks into plain return values, so a
// test reads as a sequence of steps.
class HidServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensure_application(); }

    // Must come first in a test that uses the fake backend, as it fills both members. It returns
    // once the first listing is complete, so by_key can find the nodes right after it.
    void start(std::vector<Node> present) {
        auto backend = std::make_unique<FakeBackend>(std::move(present));
        // Kept before the move empties the unique_ptr. From then on the service owns the backend.
        backend_ = backend.get();
        service_ = std::make_unique<HidService>(std::move(backend), PermissionStore(std::nullopt));
        service_->start();
        ASSERT_TRUE(pump_until([&] { return service_->enumerated(); }));
    }

    // Runs the queued callbacks until the condition holds; every callback is
    // already posted, so this never waits on a clock.
    static bool pump_until(const std::function<bool()>& condition) {
        // The condition is checked before each round and once more after the last, so one that
        // already holds runs no events, and one that the hundredth round fulfils still counts.
        for (int i = 0; i < 100 && !condition(); ++i) QCoreApplication::processEvents();
        return condition();
    }

    // The result is null when no listed device has the key, as for a hidden node. The tests copy
    // the id out of it before a node is removed, since the id is what they compare afterwards.
    const HidDevice* by_key(const std::string& key) {
        for (const HidDevice* d : service_->devices())
            if (d->node.key == key) return d;
        return nullptr;
    }

    // Opens the device and waits for the answer; the error or nothing.
    std::optional<OpenError> open_error(const std::string& id) {
        // A flag of its own is needed because an empty result also stands for success and could
        // not be told from an answer that has not come yet.
        bool done = false;
        std::optional<OpenError> result;
        service_->open(id, [&](Result<void, OpenError> outcome) {
            if (!outcome) result = outcome.error();
            done = true;
        });
        EXPECT_TRUE(pump_until([&] { return done; }));
        return result;
    }
    // The same, the error's text only.
    std::optional<std::string> open(const std::string& id) {
        // Drops the kind of error, so a test that has to tell a denied permission from another
        // failure uses open_error instead.
        auto e = open_error(id);
        if (!e) return std::nullopt;
        return e->message;
    }

    // A write as the report pipe makes it.
    std::optional<std::string> send(const std::string& id, std::uint8_t report_id, Bytes data) {
        // As with opening, an empty result means the write succeeded, so done tells when the
        // answer is in. The report id travels beside the data and is not part of it.
        bool done = false;
        std::optional<std::string> result;
        service_->reports().write(id, report_id, data, [&](Result<> outcome) {
            result = error_of(outcome);
            done = true;
        });
        EXPECT_TRUE(pump_until([&] { return done; }));
        return result;
    }

    // Owned by service_. The tests read its records of opened, closed and written, and send input
    // through its listener_.
    FakeBackend* backend_ = nullptr;
    std::unique_ptr<HidService> service_;
};

TEST_F(HidServiceTest, ListsDevicesWithoutSecurityKeysOrBrokenDescriptors) {
    // In turn: a plain configuration node, a security key alone, a security key that shares its
    // node with a configuration collection, and a descriptor that breaks off after three bytes.
    // Only the first and third may be listed.
    start({
        node("hidraw0", 0xA8A4, 0x2255, kConfigDescriptor),
        node("hidraw1", 0x1050, 0x0407, kFidoDescriptor),
        node("hidraw2", 0x1050, 0x0407, concat(kFidoDescriptor, kConfigDescriptor)),
        node("hidraw3", 0xA8A4, 0x2255, {0x05, 0x01, 0xA1}),
    });
    const auto devices = service_->devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->node.key, "hidraw0");
    EXPECT_EQ(devices[1]->node.key, "hidraw2");
    // The node was given two sets of collections. Only the configuration one is left in what the
    // service shows.
    ASSERT_EQ(devices[1]->descriptor().collections.size(), 1u);
    EXPECT_EQ(devices[1]->descriptor().collections[0].usage_page, 0xFF01);
}

// A node with the mouse's ids that mixes its vendor collection (report 2)
// with a FIDO one (report 1), and one that is only a keyboard.
const Bytes kVendorWithId2 = {0x06, 0x01, 0xFF, 0x09, 0x10, 0xA1, 0x01, 0x85, 0x02, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75,
                              0x08, 0x95, 0x3F, 0x09, 0x01, 0x81, 0x02, 0x95, 0x3F, 0x09, 0x01, 0x91, 0x02, 0xC0};
// Numbers its report 1, while the vendor collection uses 2. On a node with both, the report id is
// what tells a protected report from an open one.
const Bytes kFidoWithId1 = {0x06, 0xD0, 0xF1, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x20, 0x15, 0x00, 0x26,
                            0xFF, 0x00, 0x75, 0x08, 0x95, 0x3F, 0x81, 0x02, 0x09, 0x21, 0x15, 0x00, 0x26, 0xFF,
                            0x00, 0x75, 0x08, 0x95, 0x3F, 0x91, 0x02, 0xC0};
const Bytes kBootKeyboard = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00,
                             0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x05, 0x75, 0x01, 0x05, 0x08,
                             0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x03, 0xC0};

TEST_F(HidServiceTest, ProtectedReportsNeverReachThePageNorTheNode) {
    start({
        node("mixed", 0xA8A4, 0x2255, concat(kVendorWithId2, kFidoWithId1)),
        node("keys", 0xA8A4, 0x2255, kBootKeyboard),
    });
    // The mouse's own keyboard interface is not offered, listed or granted.
    ASSERT_EQ(by_key("keys"), nullptr);
    const HidDevice* mixed = by_key("mixed");
    ASSERT_NE(mixed, nullptr);
    ASSERT_EQ(mixed->descriptor().collections.size(), 1u);
    EXPECT_EQ(mixed->descriptor().collections[0].usage_page, 0xFF01);
    // Copied, so the steps below do not depend on the device pointer staying valid.
    const std::string id = mixed->id;
    ASSERT_EQ(error_of(service_->grant(id)), std::nullopt);
    std::vector<std::string> granted;
    for (const HidDevice* d : service_->granted_devices()) granted.push_back(d->node.key);
    EXPECT_EQ(granted, std::vector<std::string>{"mixed"});
    ASSERT_EQ(open(id), std::nullopt);

    std::vector<int> seen;
    service_->reports().set_sink([&](const std::string&, std::uint8_t report_id, Bytes) { seen.push_back(report_id); });
    Bytes fido(64, 0x11), vendor(64, 0x22);
    // On a node with numbered reports the first raw byte is the report id, so these two differ in
    // the collection they belong to.
    fido[0] = 1;
    vendor[0] = 2;
    backend_->listener_->hid_input("mixed", fido);
    backend_->listener_->hid_input("mixed", vendor);
    // Checked without running any events, so the sink has to be called within hid_input itself. A
    // queued delivery would leave the list empty here.
    EXPECT_EQ(seen, std::vector<int>{2});

    // The protected write is refused with a reason and not dropped in silence. The count below
    // shows that only the second write reached the node, with report id 2 as its first byte.
    EXPECT_EQ(send(id, 1, Bytes(63, 0x33)), "the report is protected");
    EXPECT_EQ(send(id, 2, Bytes(63, 0x44)), std::nullopt);
    ASSERT_EQ(backend_->written.size(), 1u);
    EXPECT_EQ(backend_->written[0].second[0], 2);
}

// The chooser says how each pair of the mouse is connected, from the list of
// its identities; the receiver's vendor id alone does not make a receiver.
TEST_F(HidServiceTest, TheChooserNamesEachPairsConnectionFromTheList) {
    // The cable and Bluetooth share the vendor id A8A4 and differ only in the product id, while
    // the two receivers share A8A5 with two product ids. So the label has to come from the whole
    // pair.
    start({
        node("cable", 0xA8A4, 0x2255, kConfigDescriptor, "SN-C"),
        node("receiver", 0xA8A5, 0x2255, kConfigDescriptor, "SN-R"),
        node("receiver-2", 0xA8A5, 0x2266, kConfigDescriptor, "SN-R2"),
        node("bluetooth", 0xA8A4, 0x2265, kConfigDescriptor, "SN-B"),
    });
    std::vector<std::string> labels;
    // With an empty list of filters all four nodes are offered, and the labels are expected in the
    // order in which the nodes were given.
    for (const auto& e : chooser_entries(*service_, {})) labels.push_back(e.label);
    EXPECT_EQ(labels, (std::vector<std::string>{
                          "ZK Vorsel Q5 - USB cable (A8A4:2255)",
                          "ZK Vorsel Q5 - 2.4 GHz receiver (A8A5:2255)",
                          "ZK Vorsel Q5 - 2.4 GHz receiver (A8A5:2266)",
                          "ZK Vorsel Q5 - Bluetooth (A8A4:2265)",
                      }));
}

TEST_F(HidServiceTest, ANodeThatComesBackIsANewDevice) {
    start({node("hidraw0", 0xA8A4, 0x2255, kConfigDescriptor)});
    std::vector<std::string> added, removed;
    // Connected after start(), so the node's first arrival is not recorded and the one entry
    // awaited below is its return.
    QObject::connect(service_.get(), &HidService::deviceAdded, [&](const QString& id) { added.push_back(id.toStdString()); });
    QObject::connect(service_.get(), &HidService::deviceRemoved,
                     [&](const QString& id) { removed.push_back(id.toStdString()); });
    // A copy of the id, needed after the device it belongs to is gone.
    const std::string first = by_key("hidraw0")->id;

    backend_->listener_->hid_node_removed("hidraw0");
    ASSERT_TRUE(pump_until([&] { return service_->devices().empty(); }));
    EXPECT_EQ(removed, std::vector<std::string>{first});

    backend_->listener_->hid_node_added(node("hidraw0", 0xA8A4, 0x2255, kConfigDescriptor));
    ASSERT_TRUE(pump_until([&] { return added.size() == 1; }));
    EXPECT_NE(by_key("hidraw0")->id, first);
    // The old id must lead nowhere. If it found the returned node, a page that kept it would reach
    // a device that it never opened.
    EXPECT_EQ(service_->device(first), nullptr);
}

TEST_F(HidServiceTest, GrantsCoverThePhysicalMouseAndNothingElse) {
    // Each node tests one part of the match: the same ids and serial (the twin), the same ids with
    // another serial, another product id, and the same serial with foreign ids.
    start({
        node("cable-config", 0xA8A4, 0x2255, kConfigDescriptor, "SN1"),
        node("cable-update", 0xA8A4, 0x2255, kUpdateDescriptor, "SN1"),
        node("other-mouse", 0xA8A4, 0x2255, kConfigDescriptor, "SN2"),
        node("bluetooth", 0xA8A4, 0x2265, kConfigDescriptor, "AA:BB"),
        node("impostor", 0x1234, 0x5678, kConfigDescriptor, "SN1"),
    });
    EXPECT_TRUE(service_->granted_devices().empty());

    // The chooser's filters offer the cable and its twin, not Bluetooth, not the impostor.
    const auto filters = parse_filters(nlohmann::json::parse(
        R"([{"usagePage":65281,"usage":16,"vendorId":43172,"productId":8789},
            {"usagePage":65281,"usage":16,"vendorId":43173,"productId":8789}])")).value();
    // In hexadecimal the filters ask for usage page FF01 with A8A4:2255 or A8A5:2255. Bluetooth
    // has product 2265 and falls out. The update node has the right ids but is not offered itself;
    // it comes in with the grant for its twin below.
    std::vector<std::string> offered;
    for (const HidDevice* d : service_->choosable_devices(filters)) offered.push_back(d->node.key);
    EXPECT_EQ(offered, (std::vector<std::string>{"cable-config", "other-mouse"}));

    // Even a page asking for exactly that pair is offered nothing it could grant.
    const auto impostor_filter = parse_filters(nlohmann::json::parse(R"([{"vendorId":4660}])")).value();
    // 4660 is 0x1234, the impostor's vendor id, so the filter does match the node. It is left out
    // all the same, and a direct grant or open is refused too.
    EXPECT_TRUE(service_->choosable_devices(impostor_filter).empty());
    EXPECT_NE(error_of(service_->grant(by_key("impostor")->id)), std::nullopt);
    EXPECT_NE(open(by_key("impostor")->id), std::nullopt);
    // The refusal comes before the backend is asked, so the node is never touched.
    EXPECT_TRUE(backend_->opened.empty());

    EXPECT_EQ(error_of(service_->grant(by_key("cable-config")->id)), std::nullopt);
    std::vector<std::string> granted;
    for (const HidDevice* d : service_->granted_devices()) granted.push_back(d->node.key);
    // The serial SN1 ties the two cable nodes together. The other mouse has the same ids but
    // serial SN2 and stays without a grant.
    EXPECT_EQ(granted, (std::vector<std::string>{"cable-config", "cable-update"}));
}

TEST_F(HidServiceTest, OnlyGrantedDevicesOpen) {
    start({node("hidraw0", 0xA8A4, 0x2255, kConfigDescriptor)});
    const std::string id = by_key("hidraw0")->id;
    EXPECT_NE(open(id), std::nullopt);
    // An open without a grant is turned down by the service and does not get as far as the
    // backend.
    EXPECT_TRUE(backend_->opened.empty());

    ASSERT_EQ(error_of(service_->grant(id)), std::nullopt);
    EXPECT_EQ(open(id), std::nullopt);
    EXPECT_TRUE(service_->device(id)->opened);
    EXPECT_EQ(open(id), std::nullopt);   // already open: nothing more happens
    // Two opens succeeded but only one reached the backend.
    EXPECT_EQ(backend_->opened.size(), 1u);
}

TEST_F(HidServiceTest, OpenErrorsReachTheCaller) {
    start({node("hidraw0", 0xA8A4, 0x2255, kConfigDescriptor)});
    const std::string id = by_key("hidraw0")->id;
    ASSERT_EQ(error_of(service_->grant(id)), std::nullopt);
    const OpenError denied{OpenError::Kind::PermissionDenied, "Cannot open ...: permission denied. ..."};
    // The fake answers an open of this node key with the given error. The entry is replaced
    // further down to get a different failure from the same device.
    backend_->open_errors["hidraw0"] = denied;
    EXPECT_EQ(open_error(id), denied);   // told apart, the text unchanged
    // A failed open must not leave the device marked as open, or the next attempt would count as
    // already done and never see the second error.
    EXPECT_FALSE(service_->device(id)->opened);
    backend_->open_errors["hidraw0"] = OpenError{OpenError::Kind::Failed, "busy"};
    EXPECT_EQ(open_error(id), (OpenError{OpenError::Kind::Failed, "busy"}));
}

TEST_F(HidServiceTest, WritesArePaddedAndCarryTheReportId) {
    start({
        node("config", 0xA8A4, 0x2255, kConfigDescriptor),
        node("update", 0xA8A4, 0x2255, kUpdateDescriptor),
    });
    const std::string config = by_key("config")->id;
    const std::string update = by_key("update")->id;
    ASSERT_EQ(error_of(service_->grant(config)), std::nullopt);
    // Granted but not opened yet: the grant alone does not allow a write.
    EXPECT_EQ(send(config, 0, Bytes(63, 0x55)), "the device is not open");
    ASSERT_EQ(open(config), std::nullopt);
    // Opens under the grant given to "config", as both nodes have the same ids.
    ASSERT_EQ(open(update), std::nullopt);

    EXPECT_EQ(send(config, 0, Bytes(63, 0x55)), std::nullopt);
    EXPECT_EQ(send(update, 11, Bytes(9, 0x05)), std::nullopt);
    EXPECT_NE(send(config, 0, Bytes(65, 0x55)), std::nullopt);   // longer than the report
    EXPECT_NE(send(update, 0, Bytes(63, 0x05)), std::nullopt);   // the update collection numbers its reports

    // Of the five writes only the two accepted ones got here: the one before opening, the one that
    // was too long and the one with the wrong id left no trace.
    ASSERT_EQ(backend_->written.size(), 2u);
    Bytes expected_config(65, 0);
    // Fills bytes 1 to 63. Byte 0 is the report id 0, and byte 64 stays zero because 63 bytes were
    // given for a report of 64.
    std::fill(expected_config.begin() + 1, expected_config.begin() + 64, 0x55);
    EXPECT_EQ(backend_->written[0], (std::pair<std::string, Bytes>{"config", expected_config}));
    Bytes expected_update(64, 0);
    expected_update[0] = 11;
    // Fills bytes 1 to 9 with the nine given. The report id 11 at byte 0 counts towards the 64,
    // which leaves 54 zeros as padding.
    std::fill(expected_update.begin() + 1, expected_update.begin() + 10, 0x05);
    EXPECT_EQ(backend_->written[1], (std::pair<std::string, Bytes>{"update", expected_update}));
}

TEST_F(HidServiceTest, InputReportsOfOpenDevicesReachThePageWithoutTheReportId) {
    start({
        node("config", 0xA8A4, 0x2255, kConfigDescriptor),
        node("update", 0xA8A4, 0x2255, kUpdateDescriptor),
    });
    struct Seen {
        std::string id;
        int report_id;
        Bytes data;
    };
    std::vector<Seen> input;
    // The sink is set before any device is open, so the first report below is dropped for the
    // closed device and not for want of a receiver.
    service_->reports().set_sink(
        [&](const std::string& id, std::uint8_t report_id, Bytes data) { input.push_back({id, report_id, std::move(data)}); });
    Bytes reply(64, 0);
    reply[0] = 0xAA;
    backend_->listener_->hid_input("config", reply);   // not open yet: dropped
    EXPECT_TRUE(input.empty());

    ASSERT_EQ(error_of(service_->grant(by_key("config")->id)), std::nullopt);
    ASSERT_EQ(open(by_key("config")->id), std::nullopt);
    ASSERT_EQ(open(by_key("update")->id), std::nullopt);
    backend_->listener_->hid_input("config", reply);
    Bytes raw_update(64, 0);
    // This node numbers its reports, so the 11 is taken off and passed on separately: 64 raw bytes
    // become 63 of data that start with 0x5A.
    raw_update[0] = 11;
    raw_update[1] = 0x5A;
    backend_->listener_->hid_input("update", raw_update);

    ASSERT_EQ(input.size(), 2u);
    EXPECT_EQ(input[0].id, by_key("config")->id);
    EXPECT_EQ(input[0].report_id, 0);
    // Nothing is taken off here. The reports have no id, so 0xAA is data, all 64 bytes arrive and
    // the report id is given as 0.
    EXPECT_EQ(input[0].data.size(), 64u);
    EXPECT_EQ(input[0].data[0], 0xAA);
    EXPECT_EQ(input[1].id, by_key("update")->id);
    EXPECT_EQ(input[1].report_id, 11);
    EXPECT_EQ(input[1].data.size(), 63u);
    EXPECT_EQ(input[1].data[0], 0x5A);

    // Closed by the page: nothing more reaches it, and the node is closed.
    service_->close(by_key("config")->id);
    // The backend hears of the close only once events have run, so it has to be awaited.
    ASSERT_TRUE(pump_until([&] { return backend_->closed.size() == 1; }));
    backend_->listener_->hid_input("config", reply);
    EXPECT_EQ(input.size(), 2u);
    // Closing does not remove the device. It is still listed, but writes fail just as before it
    // was opened.
    EXPECT_EQ(send(by_key("config")->id, 0, Bytes(64, 0)), "the device is not open");
}

TEST_F(HidServiceTest, UnpluggingAnOpenDeviceEndsIt) {
    start({node("config", 0xA8A4, 0x2255, kConfigDescriptor)});
    const std::string id = by_key("config")->id;
    ASSERT_EQ(error_of(service_->grant(id)), std::nullopt);
    ASSERT_EQ(open(id), std::nullopt);
    backend_->listener_->hid_node_removed("config");
    ASSERT_TRUE(pump_until([&] { return service_->device(id) == nullptr; }));
    // The id is unknown by now, and a write gets the same answer as for a device that is listed
    // but closed.
    EXPECT_EQ(send(id, 0, Bytes(64, 0)), "the device is not open");
    // Lists only what is connected. The grant itself outlives the unplugging, as the return of the
    // node shows next.
    EXPECT_TRUE(service_->granted_devices().empty());

    // Plugged in again: granted still, as a new device that starts closed.
    backend_->listener_->hid_node_added(node("config", 0xA8A4, 0x2255, kConfigDescriptor));
    // No second grant is made: the old one is matched to the mouse and not to the id, which is new
    // each time the node appears.
    ASSERT_TRUE(pump_until([&] { return service_->granted_devices().size() == 1; }));
    EXPECT_FALSE(service_->granted_devices()[0]->opened);
}

TEST_F(HidServiceTest, ClosingEverythingForAGonePage) {
    start({node("config", 0xA8A4, 0x2255, kConfigDescriptor), node("update", 0xA8A4, 0x2255, kUpdateDescriptor)});
    ASSERT_EQ(error_of(service_->grant(by_key("config")->id)), std::nullopt);
    ASSERT_EQ(open(by_key("config")->id), std::nullopt);
    // Needs no grant of its own, since the one for "config" covers this node too.
    ASSERT_EQ(open(by_key("update")->id), std::nullopt);
    service_->close_all();
    // The flag is down as soon as close_all returns, while the backend's part follows through the
    // event loop and is awaited below.
    EXPECT_FALSE(by_key("config")->opened);
    ASSERT_TRUE(pump_until([&] { return backend_->closed.size() == 2; }));
    // Each node is closed once, in the order in which they are listed.
    EXPECT_EQ(backend_->closed, (std::vector<std::string>{"config", "update"}));
}

}  // namespace
}  // namespace zkv::hid

namespace zkv::hid {
namespace {

// The kernel backend on this machine: whatever hidraw nodes it has (often
// none), the first listing completes and a node that is not there cannot be
// opened.
TEST_F(HidServiceTest, TheHidrawBackendListsThisMachinesNodes) {
    // Uses a service of its own over the real backend. The fixture lends only the application and
    // pump_until; its start() is not called, so backend_ stays null.
    auto service = std::make_unique<HidService>(make_hidraw_backend(), PermissionStore(std::nullopt));
    service->start();
    ASSERT_TRUE(pump_until([&] { return service->enumerated(); }));
    // May run zero times on a machine without hidraw nodes, so the checks inside hold for whatever
    // is listed and ask for no device.
    for (const HidDevice* d : service->devices()) {
        EXPECT_EQ(d->node.node_path.rfind("/dev/hidraw", 0), 0u) << d->node.node_path;
        EXPECT_FALSE(d->node.simulated) << d->node.node_path;
        for (const auto& c : d->descriptor().collections) EXPECT_NE(c.usage_page, kFidoUsagePage);
    }
    bool done = false;
    std::optional<std::string> error;
    // No device has this id, so the open must still answer through its callback, with an error,
    // whatever hardware is present.
    service->open("hid-none", [&](Result<void, OpenError> outcome) {
        if (!outcome) error = outcome.error().message;
        done = true;
    });
    ASSERT_TRUE(pump_until([&] { return done; }));
    EXPECT_EQ(error, "the device is no longer connected");
}

}  // namespace
}  // namespace zkv::hid

#include "hid/bridge.h"

namespace zkv::hid {
namespace {

TEST(HidBridge, HidAccessFollowsTheWebViewsFeatureFlag) {
    // The flag has to be found in each place it may stand: alone, or in the middle of a
    // comma-separated list after another switch.
    EXPECT_TRUE(web_hid_requested("--enable-features=WebHID"));
    EXPECT_TRUE(web_hid_requested("--disable-gpu --enable-features=Foo,WebHID,Bar"));
    EXPECT_FALSE(web_hid_requested(""));
    // The name must match as a whole, so a longer one that starts with it does not count. Nor does
    // the name in the list of disabled features, or on its own without the switch.
    EXPECT_FALSE(web_hid_requested("--enable-features=WebHIDX"));
    EXPECT_FALSE(web_hid_requested("--disable-features=WebHID"));
    EXPECT_FALSE(web_hid_requested("WebHID"));
}

}  // namespace
}  // namespace zkv::hid
