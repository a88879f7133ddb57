/*
 * Answers a page's device calls from the HID service and forwards plugging events for granted
 * devices. A call first passes accept(), which compares its document with the one attach() stored,
 * and is then answered by resolve() or reject(). Some answers come later: getDevices waits for the
 * first enumeration, requestDevice for the chooser and open for the service. A call still waiting
 * for the enumeration or the chooser when a new document attaches is dropped without an answer.
 */
#include "hid/bridge.h"

#include <QRandomGenerator>

namespace zkv::hid {

namespace {

using nlohmann::json;

constexpr const char* kNotAllowed = "NotAllowedError";
constexpr const char* kInvalidState = "InvalidStateError";
constexpr const char* kNotFound = "NotFoundError";

json reports_json(const std::vector<ReportInfo>& reports) {
    json out = json::array();
    for (const auto& r : reports) out.push_back({{"reportId", r.report_id}});
    return out;
}

// A fresh key for the report pipe: 32 bytes from the system's generator, in hex.
std::string pipe_key() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    // Eight 32-bit words of eight digits each give 64 digits. Digits are taken from the top four
    // bits down and leading zeros are kept, so the length is fixed: the word 0x1F becomes
    // 0000001f.
    for (int i = 0; i < 8; ++i) {
        const quint32 word = QRandomGenerator::system()->generate();
        for (int shift = 28; shift >= 0; shift -= 4) key.push_back(kHex[(word >> shift) & 0xF]);
    }
    return key;
}

// Strings such as product names may hold bytes that are not valid UTF-8, on which dump() throws by
// default. The replace handler puts a substitute character there instead.
QString text(const json& value) {
    return QString::fromStdString(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace

// Splits the arguments at blanks and looks through the feature list of each --enable-features
// argument, so a later one still counts when an earlier one lacks the name.
bool web_hid_requested(std::string_view args) {
    constexpr std::string_view kFlag = "--enable-features=";
    std::size_t i = 0;
    while (i < args.size()) {
        while (i < args.size() && (args[i] == ' ' || args[i] == '\t' || args[i] == '\n')) ++i;
        std::size_t j = i;
        while (j < args.size() && args[j] != ' ' && args[j] != '\t' && args[j] != '\n') ++j;
        std::string_view arg = args.substr(i, j - i);
        if (arg.substr(0, kFlag.size()) == kFlag) {
            std::string_view list = arg.substr(kFlag.size());
            while (!list.empty()) {
                const auto comma = list.find(',');
                // The whole name is compared, so WebHIDExtra does not count. For "A,WebHID" the
                // first round compares "A" and drops two characters, and the second finds no
                // comma, takes the rest and matches.
                if (list.substr(0, comma) == "WebHID") return true;
                if (comma == std::string_view::npos) break;
                list.remove_prefix(comma + 1);
            }
        }
        i = j;
    }
    return false;
}

json device_json(const HidDevice& device) {
    json collections = json::array();
    for (const auto& c : device.descriptor().collections) {
        collections.push_back({
            {"usagePage", c.usage_page},
            {"usage", c.usage},
            {"type", c.type},
            {"children", json::array()},
            {"inputReports", reports_json(c.input_reports)},
            {"outputReports", reports_json(c.output_reports)},
            {"featureReports", reports_json(c.feature_reports)},
        });
    }
    json j = {
        {"id", device.id},
        {"vendorId", device.node.vendor_id},
        {"productId", device.node.product_id},
        {"productName", device.node.product_name},
        {"opened", device.opened},
        {"collections", collections},
    };
    // Written only when true; for other devices the member is absent rather than false.
    if (device.node.simulated) j["simulated"] = true;
    return j;
}

HidBridge::HidBridge(HidService& service, std::unique_ptr<HidChooser> chooser, std::function<bool()> packaged_page,
                     QObject* parent)
    : QObject(parent), service_(service), chooser_(std::move(chooser)), packaged_page_(std::move(packaged_page)) {
    QObject::connect(&service_, &HidService::enumerationDone, this, [this] {
        // The list is moved out before anything is answered, so a getDevices call made in reaction
        // to settled cannot alter the list being walked.
        auto waiting = std::move(waiting_for_devices_);
        waiting_for_devices_.clear();
        for (const auto& [document, call] : waiting) resolve(document, call, granted_list());
    });
    QObject::connect(&service_, &HidService::deviceAdded, this, [this](const QString& id) {
        const HidDevice* d = service_.device(id.toStdString());
        if (d && service_.is_granted(*d)) emit deviceConnected(text(device_json(*d)));
    });
    QObject::connect(&service_, &HidService::deviceRemoved, this, [this](const QString& id) {
        // The signal carries just the id, so the service must still know the device at this
        // moment. Without it neither the grant nor the description can be had, and the page hears
        // nothing.
        const HidDevice* d = service_.device(id.toStdString());
        if (d && service_.is_granted(*d)) {
            json j = device_json(*d);
            // The page is told the device is closed, whatever the flag in the service still says.
            j["opened"] = false;
            emit deviceDisconnected(text(j));
        }
    });
}

HidBridge::~HidBridge() = default;

// When this returns false the call has been answered already, so the caller must return without
// settling it again. The page is checked at each call because the view may have moved on since
// attach().
bool HidBridge::accept(const QString& document, int call) {
    if (!packaged_page_()) {
        // Not the packaged page: nothing of the devices is its business.
        emit settled(document, call, false,
                     text({{"name", "SecurityError"}, {"message", "HID access is not allowed on this page."}}));
        return false;
    }
    if (document != document_) {
        // A page that has been replaced (or never attached) gets no devices.
        emit settled(document, call, false, text({{"name", kInvalidState}, {"message", "The page is gone."}}));
        return false;
    }
    return true;
}

void HidBridge::resolve(const QString& document, int call, const json& value) { emit settled(document, call, true, text(value)); }

void HidBridge::reject(const QString& document, int call, const std::string& name, const std::string& message) {
    emit settled(document, call, false, text({{"name", name}, {"message", message}}));
}

json HidBridge::granted_list() const {
    json list = json::array();
    for (const HidDevice* d : service_.granted_devices()) list.push_back(device_json(*d));
    return list;
}

QString HidBridge::attach(const QString& document) {
    if (!packaged_page_()) return {};
    // Must be set before the chooser is cancelled: cancel() may run finish_choice() at once, which
    // then sees that its document is no longer the current one and drops the old call.
    document_ = document;
    waiting_for_devices_.clear();
    chooser_->cancel();
    service_.close_all();
    // Each attach makes a new key, so the new document does not share the previous one's.
    return QString::fromStdString(service_.report_pipe_address(pipe_key()));
}

void HidBridge::getDevices(const QString& document, int call) {
    if (!accept(document, call)) return;
    // Before the first listing is complete the answer could lack present devices, so the call is
    // parked until enumerationDone.
    if (!service_.enumerated()) {
        waiting_for_devices_.emplace_back(document, call);
        return;
    }
    resolve(document, call, granted_list());
}

void HidBridge::requestDevice(const QString& document, int call, const QString& filters_text) {
    if (!accept(document, call)) return;
    // Text that is no JSON at all is refused as a list that is not one.
    auto parsed = parse_filters(json::parse(filters_text.toStdString(), nullptr, /*allow_exceptions=*/false));
    if (!parsed) return reject(document, call, "TypeError", parsed.error().message);
    std::vector<DeviceFilter> filters = std::move(*parsed);
    // Checked after parsing, so bad filters give a TypeError even while a chooser is open.
    if (chooser_->busy()) return reject(document, call, kInvalidState, "A device chooser is already open.");
    // The callback keeps its own copy of the filters, because finish_choice() matches the devices
    // against them again after the choice.
    chooser_->choose(filters, [this, document, call, filters](std::optional<DeviceIdentity> chosen) {
        finish_choice(document, call, filters, chosen);
    });
}

void HidBridge::finish_choice(const QString& document, int call, const std::vector<DeviceFilter>& filters,
                              std::optional<DeviceIdentity> chosen) {
    if (document != document_) return;   // the page went away meanwhile
    json list = json::array();
    if (chosen) {
        // Every matching interface of the chosen device; the grant covers all its interfaces.
        bool granted = false;
        // The devices are looked up anew, since they may have changed while the chooser was open.
        // If the chosen one is gone, the page gets an empty list, the same as after a cancel.
        for (const HidDevice* d : service_.choosable_devices(filters)) {
            if (d->node.identity() != *chosen) continue;
            // The first matching interface makes the grant and the others skip it. With two
            // matching interfaces, grant() is called once and two devices are listed. The inner
            // variable hides the flag only within its if statement; the assignment below sets the
            // outer flag.
            if (!granted) {
                if (auto granted = service_.grant(d->id); !granted)
                    return reject(document, call, kNotAllowed, granted.error().message);
                granted = true;
            }
            list.push_back(device_json(*d));
        }
    }
    resolve(document, call, list);
}

void HidBridge::open(const QString& document, int call, const QString& device) {
    if (!accept(document, call)) return;
    const std::string id = device.toStdString();
    const HidDevice* d = service_.device(id);
    // An unknown id and a device without a grant get the same answer, so the page cannot tell that
    // an ungranted device exists.
    if (!d || !service_.is_granted(*d)) return reject(document, call, kNotFound, "The device is not connected.");
    service_.open(id, [this, document, call](Result<void, OpenError> outcome) {
        // The null pointer becomes JSON null, the value for calls that have nothing to return.
        if (outcome) return resolve(document, call, nullptr);
        const OpenError& error = outcome.error();
        // A missing permission reaches the page as the text that says what to
        // do about it, unchanged.
        if (error.kind == OpenError::Kind::PermissionDenied) return reject(document, call, kNotAllowed, error.message);
        reject(document, call, kNotAllowed, "Failed to open the device: " + error.message);
    });
}

void HidBridge::close(const QString& document, int call, const QString& device) {
    if (!accept(document, call)) return;
    service_.close(device.toStdString());
    // Answered right after the service was told; no outcome is awaited or reported.
    resolve(document, call, nullptr);
}

}  // namespace zkv::hid
