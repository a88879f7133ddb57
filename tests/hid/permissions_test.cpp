// The Linux side of HID access: the kernel's facts about a node, the text
// for a node that may not be opened, and the remembered grants.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hid/linux_nodes.h"
#include "hid/permissions.h"
#include "test_support.h"

namespace zkv::hid {
namespace {

using nlohmann::json;
using testing::error_of;
namespace fs = std::filesystem;

// ------------------------------------------------------- hidraw node facts --

TEST(HidrawNodes, ReadsTheKernelsHidId) {
    // The fields are bus, vendor and product in hexadecimal, separated by colons. Vendor and
    // product are written with eight digits but have to fit in 16 bits.
    const auto usb = parse_hid_id("0003:0000A8A4:00002255");
    ASSERT_TRUE(usb.has_value());
    EXPECT_EQ(usb->bus, 3);
    EXPECT_EQ(usb->vendor_id, 0xA8A4);
    EXPECT_EQ(usb->product_id, 0x2255);
    // Lower-case digits are accepted as well.
    const auto bt = parse_hid_id("0005:0000a8a4:00002265");
    ASSERT_TRUE(bt.has_value());
    EXPECT_EQ(bt->bus, 5);
    EXPECT_EQ(bt->product_id, 0x2265);
    // Covers missing and empty fields, a vendor above 16 bits (0x1A8A4), a fourth field and a
    // non-hex digit. The last one has a value that would fit, 0xA8A4, but its ten digits are too
    // many, so length is checked as well as value.
    for (const char* bad : {"", "0003:0000A8A4", "0003:0000A8A4:", "0003::00002255", "0003:0001A8A4:00002255",
                            "0003:0000A8A4:00002255:1", "0003:0000G8A4:00002255", "0003:000000A8A4:00002255"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(parse_hid_id(bad).has_value(), false);
    }
}

// Only a trailing "/input" followed by digits is cut off, which gives the interfaces of one USB
// device the same path. Anything else, such as a Bluetooth address or an empty string, comes back
// unchanged.
TEST(HidrawNodes, AllInterfacesOfADeviceShareItsPhysicalPath) {
    EXPECT_EQ(physical_device_path("usb-0000:00:14.0-2/input1"), "usb-0000:00:14.0-2");
    EXPECT_EQ(physical_device_path("usb-0000:00:14.0-2/input12"), "usb-0000:00:14.0-2");
    EXPECT_EQ(physical_device_path("usb-0000:00:14.0-2/inputs"), "usb-0000:00:14.0-2/inputs");
    EXPECT_EQ(physical_device_path("usb-0000:00:14.0-2/input"), "usb-0000:00:14.0-2/input");
    EXPECT_EQ(physical_device_path("a4:c3:f0:11:22:33"), "a4:c3:f0:11:22:33");
    EXPECT_EQ(physical_device_path(""), "");
}

// Looks for the parts a user needs instead of the whole text, so the wording around them can
// change freely.
TEST(HidrawNodes, APermissionProblemNamesTheRuleAndHowToInstallIt) {
    Node n;
    n.node_path = "/dev/hidraw4";
    n.product_name = "ZK Vorsel Q5";
    const std::string text = permission_denied_text(n);
    EXPECT_NE(text.find("/dev/hidraw4"), std::string::npos);
    EXPECT_NE(text.find("ZK Vorsel Q5"), std::string::npos);
    EXPECT_NE(text.find("70-zk-vorsel.rules"), std::string::npos);
    EXPECT_NE(text.find("udevadm control --reload-rules"), std::string::npos);
}

// ------------------------------------------------------------ permissions --

class PermissionStoreTest : public ::testing::Test {
protected:
    // mkdtemp writes the chosen name into its argument, which is why the pattern is a writable
    // array. The application folder inside the new directory is deliberately not created: the
    // store has to do that on its first grant.
    void SetUp() override {
        char pattern[] = "/tmp/zkv-hid-perm-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        file_ = dir_ / "com.velhart.ZKVorsel" / "hid-permissions.json";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Stands in for a restart: a fresh store that knows only what the file holds. It also demands
    // that loading succeeds, so it does not suit tests of malformed files.
    PermissionStore reopened() {
        PermissionStore s(file_);
        EXPECT_EQ(error_of(s.load()), std::nullopt);
        return s;
    }
    // Grants the device; both the grant and its writing must succeed.
    static void grant(PermissionStore& store, const DeviceIdentity& device) {
        // The result has two layers: the outer one says whether the device was accepted, and its
        // saved member whether the file was written. The outer check must be fatal, since the next
        // line reads through the result; it ends only this helper, not the calling test.
        const auto granted = store.grant(device);
        ASSERT_EQ(error_of(granted), std::nullopt);
        EXPECT_EQ(error_of(granted->saved), std::nullopt);
    }
    // Creates the folder first, because a test may call this before any grant has done so.
    void write_file(const std::string& text) {
        fs::create_directories(file_.parent_path());
        std::ofstream(file_) << text;
    }
    std::string file_text() {
        std::ifstream in(file_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir_;
    fs::path file_;
};

// One identity for each way of telling devices apart: the first by its serial number, the second,
// with an empty serial, by its physical path.
const DeviceIdentity kCableWithSerial{0xA8A4, 0x2255, "QV5-0001", "usb-0000:00:14.0-2"};
const DeviceIdentity kReceiverNoSerial{0xA8A5, 0x2255, "", "usb-0000:00:14.0-3"};

// Nothing but the grants themselves triggers the writing; the first store is gone before the
// second one reads the file.
TEST_F(PermissionStoreTest, GrantsSurviveARestart) {
    {
        PermissionStore store(file_);
        EXPECT_EQ(error_of(store.load()), std::nullopt);   // no file yet
        EXPECT_FALSE(store.is_granted(kCableWithSerial));
        grant(store, kCableWithSerial);
        grant(store, kReceiverNoSerial);
        grant(store, kCableWithSerial);   // twice: kept once
        EXPECT_TRUE(store.is_granted(kCableWithSerial));
    }
    PermissionStore again = reopened();
    EXPECT_EQ(again.grants().size(), 2u);
    EXPECT_TRUE(again.is_granted(kCableWithSerial));
    EXPECT_TRUE(again.is_granted(kReceiverNoSerial));

    // The file is a plain list, and no temporary file is left beside it.
    const json doc = json::parse(file_text());
    EXPECT_EQ(doc["devices"].size(), 2u);
    EXPECT_EQ(doc["devices"][0]["serialNumber"], "QV5-0001");
    // With a serial number the path plays no part in matching, so it is not written. The entry
    // without a serial needs its path, checked next.
    EXPECT_FALSE(doc["devices"][0].contains("physicalPath"));
    EXPECT_EQ(doc["devices"][1]["physicalPath"], "usb-0000:00:14.0-3");
    std::vector<fs::path> entries(fs::directory_iterator(file_.parent_path()), fs::directory_iterator());
    EXPECT_EQ(entries.size(), 1u);
}

// Vendor and product id must match first. Then a grant with a serial number matches that serial in
// any port, and one without matches only its own port. The two never mix: a device without a
// serial does not inherit the grant of one that had it, even in the same port.
TEST_F(PermissionStoreTest, SerialNumberOrElsePhysicalPathTellsDevicesApart) {
    PermissionStore store(file_);
    grant(store, kCableWithSerial);
    grant(store, kReceiverNoSerial);

    struct Case {
        const char* name;
        DeviceIdentity device;
        bool granted;
    };
    const std::vector<Case> cases = {
        {"same mouse in another port", {0xA8A4, 0x2255, "QV5-0001", "usb-0000:00:14.0-9"}, true},
        {"another mouse of the same model", {0xA8A4, 0x2255, "QV5-0002", "usb-0000:00:14.0-2"}, false},
        {"a mouse without serial in the granted one's port", {0xA8A4, 0x2255, "", "usb-0000:00:14.0-2"}, false},
        {"receiver in the same port", {0xA8A5, 0x2255, "", "usb-0000:00:14.0-3"}, true},
        {"receiver in another port", {0xA8A5, 0x2255, "", "usb-0000:00:14.0-4"}, false},
        {"other product id in the granted port", {0xA8A5, 0x2266, "", "usb-0000:00:14.0-3"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store.is_granted(c.device), c.granted);
    }
}

// The product id counts as well as the vendor: 0xA8A4 with 0x2266 is refused. A refused grant
// leaves neither an entry in memory nor a file on disk.
TEST_F(PermissionStoreTest, RefusesEveryOtherDevice) {
    PermissionStore store(file_);
    EXPECT_NE(error_of(store.grant({0x1050, 0x0407, "123", "usb-1"})), std::nullopt);
    EXPECT_NE(error_of(store.grant({0xA8A4, 0x2266, "", "usb-1"})), std::nullopt);
    EXPECT_TRUE(store.grants().empty());
    EXPECT_FALSE(fs::exists(file_));

    // An entry added to the file by hand is not honoured either.
    write_file(R"({"version":1,"devices":[
        {"vendorId":4176,"productId":1031,"serialNumber":"123"},
        {"vendorId":43172,"productId":8805,"serialNumber":"AA:BB"},
        {"vendorId":70000,"productId":8789,"serialNumber":"x"},
        {"vendorId":"43172","productId":8789,"serialNumber":"y"}
    ]})");
    // Loading succeeds although three of the four entries are dropped, so entries are judged one
    // by one. In hex they are 0x1050/0x0407, not a supported device; 0xA8A4/0x2265, the one kept;
    // a vendor id of 70000, beyond 16 bits; and a vendor id given as a string.
    PermissionStore edited = reopened();
    ASSERT_EQ(edited.grants().size(), 1u);
    EXPECT_FALSE(edited.is_granted({0x1050, 0x0407, "123", ""}));
    EXPECT_TRUE(edited.is_granted({0xA8A4, 0x2265, "AA:BB", ""}));
}

// Unlike a single bad entry, text that is not valid JSON makes load report an error. The store
// stays usable afterwards, and its next grant writes a complete new file over the broken one.
TEST_F(PermissionStoreTest, AMalformedFileLeavesNoGrantsAndIsReplacedByTheNextGrant) {
    write_file("{\"devices\": [");
    PermissionStore store(file_);
    EXPECT_NE(error_of(store.load()), std::nullopt);
    EXPECT_TRUE(store.grants().empty());
    EXPECT_EQ(file_text(), "{\"devices\": [");   // left alone until a grant

    grant(store, kReceiverNoSerial);
    EXPECT_TRUE(reopened().is_granted(kReceiverNoSerial));
}

TEST_F(PermissionStoreTest, AFileThatCannotBeWrittenKeepsTheGrantForThisRun) {
    // The data folder's place is taken by a plain file.
    std::ofstream(dir_ / "com.velhart.ZKVorsel") << "not a folder";
    PermissionStore store(file_);
    // A path that leads through a plain file counts as having no grants file yet, not as a failed
    // load; the trouble surfaces only when a grant is written.
    EXPECT_EQ(error_of(store.load()), std::nullopt);
    const auto granted = store.grant(kCableWithSerial);
    ASSERT_EQ(error_of(granted), std::nullopt);
    // The grant is accepted and in force while saved carries the write error, so a caller has to
    // look at both.
    EXPECT_NE(error_of(granted->saved), std::nullopt);
    EXPECT_TRUE(store.is_granted(kCableWithSerial));
}

// With no path there is nothing to read or write, and neither counts as an error: the grant helper
// also checks that saved reports none.
TEST_F(PermissionStoreTest, WithoutAFileGrantsLastForTheRun) {
    PermissionStore store(std::nullopt);
    EXPECT_EQ(error_of(store.load()), std::nullopt);
    grant(store, kCableWithSerial);
    EXPECT_TRUE(store.is_granted(kCableWithSerial));
}

TEST(HidPermissionsFile, LivesInTheApplicationsDataFolder) {
    const char* old_xdg = std::getenv("XDG_DATA_HOME");
    const char* old_home = std::getenv("HOME");
    // Copied into strings because the pointers from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string saved_xdg = old_xdg ? old_xdg : "";
    const std::string saved_home = old_home ? old_home : "";

    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    ::setenv("HOME", "/home/user", 1);
    // An absolute XDG_DATA_HOME wins over HOME. Otherwise .local/share below HOME is used, and
    // with neither variable set there is no path at all.
    EXPECT_EQ(default_permissions_file("com.velhart.ZKVorsel"),
              fs::path("/data/home/com.velhart.ZKVorsel/hid-permissions.json"));
    ::setenv("XDG_DATA_HOME", "relative/path", 1);   // not absolute: ignored
    EXPECT_EQ(default_permissions_file("com.velhart.ZKVorsel"),
              fs::path("/home/user/.local/share/com.velhart.ZKVorsel/hid-permissions.json"));
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(default_permissions_file("com.velhart.ZKVorsel"), std::nullopt);

    // The environment belongs to the whole process, so later tests would see these changes. Both
    // variables are unset at this point, which is already right for one that was not set before.
    // The checks above are non-fatal, so a failing one cannot skip this.
    if (old_xdg) ::setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
    if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
}  // namespace zkv::hid
