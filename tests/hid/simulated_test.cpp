// The HID service over the simulated backend, against the simulated mouse
// served by Node (tests/sim/socket.ts): the real socket, the real
// descriptors, the mouse's real answers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hid/reports.h"
#include "hid/service.h"
#include "hid/simulated.h"
#include "test_support.h"

#ifndef ZKV_SOURCE_DIR
#error "ZKV_SOURCE_DIR must name the source tree"
#endif

namespace zkv::hid {
namespace {

using testing::Bytes;
using testing::error_of;

// Only a hung simulator ever reaches this; every wait ends on its condition.
// On a loaded machine the simulator's start alone (its TypeScript compiled as
// it loads) has taken more than 30 s.
constexpr int kSimulatorSafetyMs = 300000;

// Each fixture test starts its own simulator process on a socket in a fresh temporary directory,
// builds the service on that socket and waits until enumeration has finished. Requests go out
// through the service's reports and replies come back through the sink into inputs_, while text
// lines on the process's standard input plug, unplug and question the simulator. Answers arrive
// while the Qt event loop runs, so a step that needs one waits on a condition through this helper,
// which keeps the loop turning. Without the Node packages the tests are skipped.
bool wait_for_simulator(const std::function<bool()>& condition) { return testing::wait_for(condition, kSimulatorSafetyMs); }

// Owns the Node process and the text dialogue with it: commands go to its standard input, one per
// line, and answers are picked out of its output by their first words.
class SimulatedMouseProcess {
public:
    // Whether this checkout can run the simulator (its packages are installed).
    static bool available() { return QFileInfo(QStringLiteral(ZKV_SOURCE_DIR "/node_modules/tsx/package.json")).exists(); }

    // Starts the simulator; true once it serves the socket.
    bool start(const QString& socket) {
        const QString root = QStringLiteral(ZKV_SOURCE_DIR);
        process_.setWorkingDirectory(root);
        // Error output joins standard output, so read_until also drains whatever Node prints
        // there.
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("node"),
                       {"--import", "tsx", root + "/tests/sim/socket.ts", "--socket", socket, "--plug", "cable"});
        // The wait ends on the greeting line or on the process's exit, so a simulator that dies at
        // once is noticed without waiting out the limit. The state check afterwards tells these
        // two endings apart.
        return wait_for_simulator([&] { return read_until("simulated mouse") || process_.state() == QProcess::NotRunning; }) &&
               process_.state() == QProcess::Running;
    }
    ~SimulatedMouseProcess() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.write("quit\n");
        // A clean exit is tried first; kill is the fallback, and the second wait lets the killed
        // process end before QProcess is destroyed.
        if (!process_.waitForFinished(kSimulatorSafetyMs)) process_.kill();
        process_.waitForFinished();
    }
    void send_line(const std::string& line) { process_.write(QByteArray::fromStdString(line + "\n")); }
    // Sends one command line and returns the answer line that starts with `answer`.
    std::string command(const std::string& line, const std::string& answer) {
        send_line(line);
        std::string found;
        // If no matching line comes in time, found stays empty and the caller's comparison fails.
        wait_for_simulator([&] { return read_until(answer, &found); });
        return found;
    }

private:
    // Consumes whole lines up to and including the first match. With the output "a\nplug ok\nvio"
    // and the prefix "plug", it returns "plug ok", drops "a" and leaves "vio" for the next call.
    bool read_until(const std::string& prefix, std::string* line_out = nullptr) {
        output_ += process_.readAll().toStdString();
        std::size_t start = 0;
        while (true) {
            const auto end = output_.find('\n', start);
            if (end == std::string::npos) break;
            const std::string line = output_.substr(start, end - start);
            start = end + 1;
            if (line.rfind(prefix, 0) == 0) {
                output_.erase(0, start);
                if (line_out) *line_out = line;
                return true;
            }
        }
        // No line matched: the finished lines are discarded, but an unfinished last line stays,
        // since its rest may come with the next read.
        output_.erase(0, start);
        return false;
    }
    QProcess process_;
    std::string output_;
};

class HidSimulatedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensure_application(); }

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        socket_ = dir_.filePath("hid.sock");
        // Checked before the start, so a checkout without the packages skips the test instead of
        // failing on a process that cannot run.
        if (!SimulatedMouseProcess::available()) GTEST_SKIP() << "the simulator's packages are not installed (node_modules)";
        ASSERT_TRUE(sim_.start(socket_)) << "the simulator did not start";
        service_ = std::make_unique<HidService>(make_simulated_backend(socket_.toStdString()),
                                                PermissionStore(std::nullopt));
        // Set before the start so that no report can arrive without a sink. The device's id is
        // dropped; tests tell replies apart by report id.
        service_->reports().set_sink(
            [this](const std::string&, std::uint8_t id, Bytes data) { inputs_.push_back({id, std::move(data)}); });
        service_->start();
        ASSERT_TRUE(wait_for_simulator([&] { return service_->enumerated(); }));
    }

    // The first device with a top-level match in its collections, or null. Callers that unplug the
    // mouse copy the id first and look the device up again afterwards.
    const HidDevice* find(std::uint16_t usage_page) {
        for (const HidDevice* d : service_->devices())
            for (const auto& c : d->descriptor().collections)
                if (c.usage_page == usage_page) return d;
        return nullptr;
    }

    // Nothing means the device opened; otherwise the error's text. The callback writes to locals
    // by reference, which is why the function waits for it before returning.
    std::optional<std::string> open(const std::string& id) {
        bool done = false;
        std::optional<std::string> result;
        service_->open(id, [&](Result<void, OpenError> outcome) {
            if (!outcome) result = outcome.error().message;
            done = true;
        });
        EXPECT_TRUE(wait_for_simulator([&] { return done; }));
        return result;
    }

    std::optional<std::string> call(const std::function<void(HidService::Done)>& op) {
        bool done = false;
        std::optional<std::string> result;
        op([&](Result<> outcome) {
            result = error_of(outcome);
            done = true;
        });
        EXPECT_TRUE(wait_for_simulator([&] { return done; }));
        return result;
    }

    // Members are destroyed in reverse order: the service goes before the simulator it talks to,
    // and the directory with the socket goes last.
    QTemporaryDir dir_;
    QString socket_;
    SimulatedMouseProcess sim_;
    std::unique_ptr<HidService> service_;
    std::vector<std::pair<int, Bytes>> inputs_;
};

TEST_F(HidSimulatedTest, TheCableAsTheHostSeesIt) {
    const HidDevice* config = find(0xFF01);
    const HidDevice* update = find(0xFF06);
    ASSERT_NE(config, nullptr);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(config->node.vendor_id, 0xA8A4);
    EXPECT_EQ(config->node.product_id, 0x2255);
    EXPECT_EQ(config->node.product_name, "ZK Vorsel Q5");
    EXPECT_FALSE(config->descriptor().uses_report_ids);
    EXPECT_EQ(config->descriptor().output_report_length(0), 64u);
    EXPECT_TRUE(update->descriptor().uses_report_ids);
    EXPECT_EQ(update->descriptor().output_report_length(11), 63u);
    // Both collections appear as separate devices but share one identity, which the grant in the
    // next test relies on.
    EXPECT_EQ(update->node.identity(), config->node.identity());
    EXPECT_TRUE(config->node.simulated);
    EXPECT_TRUE(update->node.simulated);
}

TEST_F(HidSimulatedTest, ARequestGetsTheMousesReply) {
    const HidDevice* config = find(0xFF01);
    ASSERT_NE(config, nullptr);
    const std::string id = config->id;
    EXPECT_NE(open(id), std::nullopt);   // not granted yet
    ASSERT_EQ(error_of(service_->grant(id)), std::nullopt);
    ASSERT_EQ(open(id), std::nullopt);

    // 64 bytes is the full output report length of this collection; report id 0 goes with a
    // descriptor that has no ids.
    Bytes version(64, 0);
    version[0] = 0x55;
    version[1] = 0x03;
    ASSERT_EQ(call([&](auto done) { service_->reports().write(id, 0, version, done); }), std::nullopt);
    ASSERT_TRUE(wait_for_simulator([&] { return !inputs_.empty(); }));
    const auto& [report_id, data] = inputs_.front();
    EXPECT_EQ(report_id, 0);
    ASSERT_EQ(data.size(), 64u);
    EXPECT_EQ(data[0], 0xAA);
    EXPECT_EQ(data[1], 0x03);
    EXPECT_EQ(std::string(data.begin() + 23, data.begin() + 26), "102");   // firmware 1.0.2

    // The update collection takes report 11; its reply comes back with the id split off.
    const std::string update = find(0xFF06)->id;
    // Only the configuration device was granted, yet this one opens, because the two have the same
    // identity.
    ASSERT_EQ(open(update), std::nullopt);
    Bytes base_address(63, 0);
    base_address[0] = 0x01;
    // Emptied so that front() is the reply to the next write. The references report_id and data
    // above are dead from here on.
    inputs_.clear();
    ASSERT_EQ(call([&](auto done) { service_->reports().write(update, 11, base_address, done); }), std::nullopt);
    ASSERT_TRUE(wait_for_simulator([&] { return !inputs_.empty(); }));
    EXPECT_EQ(inputs_.front().first, 11);
    EXPECT_EQ(inputs_.front().second[1], 0x01);   // the loader's echo

    EXPECT_EQ(sim_.command("violations", "violations:"), "violations: []");
}

TEST_F(HidSimulatedTest, UnpluggingAndPluggingIn) {
    const std::string id = find(0xFF01)->id;
    ASSERT_EQ(error_of(service_->grant(id)), std::nullopt);
    ASSERT_EQ(open(id), std::nullopt);

    // Connected before the cable is pulled, so neither signal can be missed.
    std::vector<std::string> removed, added;
    QObject::connect(service_.get(), &HidService::deviceRemoved, [&](const QString& d) { removed.push_back(d.toStdString()); });
    QObject::connect(service_.get(), &HidService::deviceAdded, [&](const QString& d) { added.push_back(d.toStdString()); });

    sim_.command("unplug cable", "unplug cable");
    // The simulator's answer line does not mean the service has noticed yet, so the signals are
    // awaited separately: one for each of the two collections.
    ASSERT_TRUE(wait_for_simulator([&] { return removed.size() == 2; }));
    EXPECT_TRUE(service_->devices().empty());
    EXPECT_EQ(call([&](auto done) { service_->reports().write(id, 0, Bytes(64, 0), done); }), "the device is not open");

    sim_.command("plug cable", "plug cable");
    ASSERT_TRUE(wait_for_simulator([&] { return added.size() == 2; }));
    // New devices, still granted (the cable has a serial number), closed.
    const HidDevice* again = find(0xFF01);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->id, id);
    EXPECT_TRUE(service_->is_granted(*again));
    EXPECT_FALSE(again->opened);
}

TEST_F(HidSimulatedTest, AGoneSimulatorTakesItsDevicesAlong) {
    // Without this check the wait below could succeed on a list that was empty from the start.
    ASSERT_FALSE(service_->devices().empty());
    sim_.send_line("quit");
    EXPECT_TRUE(wait_for_simulator([&] { return service_->devices().empty(); }));
}

}  // namespace
}  // namespace zkv::hid
