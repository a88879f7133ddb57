/*
 * Reads a HID report descriptor into top-level collections with the bit length of each report, and
 * applies the result to access and to report bytes. The parser walks the items in order and adds
 * each field to the collection it lies in. page_view() then takes out the protected reports and
 * notes the ids of input and output ones, so that traffic can be checked by id. The last two
 * functions build output reports and split input reports, guided by the parsed descriptor.
 */
#include "hid/descriptor.h"

#include <algorithm>
#include <cstdio>

namespace zkv::hid {

namespace {

// Item types and the tags the parser acts on.
enum ItemType : std::uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };

// The values are the upper four bits of an item's prefix byte. The same tag number means different
// things under different item types, hence one enum for each type.
enum MainTag : std::uint8_t { kInput = 0x8, kOutput = 0x9, kCollection = 0xA, kFeature = 0xB, kEndCollection = 0xC };
enum GlobalTag : std::uint8_t {
    kUsagePage = 0x0,
    kReportSize = 0x7,
    kReportId = 0x8,
    kReportCount = 0x9,
    kPush = 0xA,
    kPop = 0xB,
};
enum LocalTag : std::uint8_t { kUsage = 0x0, kUsageMinimum = 0x1 };

constexpr std::uint8_t kLongItemPrefix = 0xFE;
// No real report comes near this; it keeps the arithmetic far from overflow.
constexpr std::uint64_t kMaxReportBits = 8ull * 1024 * 1024;

// Values that stay in force from one main item to the next until they are changed. Push and Pop
// save and restore the whole set, the report id included.
struct Globals {
    std::uint16_t usage_page = 0;
    std::uint32_t report_size = 0;
    std::uint32_t report_count = 0;
    // 0 means that no Report ID item applies; such an item cannot set 0 itself.
    std::uint8_t report_id = 0;
};

struct Usage {
    std::uint16_t page = 0;
    std::uint16_t id = 0;
    bool has_page = false;   // a 4-byte usage carries its own page
};

std::string at(std::size_t offset) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " at byte %zu", offset);
    return buf;
}

// Fields of one report arrive as separate items, so their bits are summed by id. Three 1-bit
// buttons, 5 bits of padding and two 8-bit axes make 3 + 5 + 16 = 24 bits.
Result<> add_bits(std::vector<ReportInfo>& reports, std::uint8_t id, std::uint64_t bits, std::size_t offset) {
    auto it = std::find_if(reports.begin(), reports.end(), [&](const ReportInfo& r) { return r.report_id == id; });
    if (it == reports.end()) {
        // A field of zero bits still registers its report, which then exists with length 0.
        reports.push_back(ReportInfo{id, 0});
        it = reports.end() - 1;
    }
    // Both terms are at most kMaxReportBits, so the sum cannot overflow, and once it passes the
    // check it fits the 32-bit field.
    const std::uint64_t total = std::uint64_t(it->bits) + bits;
    if (total > kMaxReportBits) return failure("report " + std::to_string(id) + " is implausibly long" + at(offset));
    it->bits = std::uint32_t(total);
    return success();
}

// One report may have fields in several top-level collections, so its length is the sum over those
// present in the descriptor given. A descriptor with collections taken out can therefore give a
// shorter length.
std::optional<std::size_t> summed_length(const Descriptor& d, std::vector<ReportInfo> Collection::*kind, std::uint8_t id) {
    std::uint64_t bits = 0;
    bool found = false;
    for (const auto& c : d.collections) {
        for (const auto& r : c.*kind) {
            if (r.report_id == id) {
                bits += r.bits;
                found = true;
            }
        }
    }
    // No such report is kept apart from a report of length 0.
    if (!found) return std::nullopt;
    // Rounds up to whole bytes: 12 bits give (12 + 7) / 8 = 2.
    return std::size_t((bits + 7) / 8);
}

}  // namespace

std::optional<std::size_t> Descriptor::output_report_length(std::uint8_t report_id) const {
    return summed_length(*this, &Collection::output_reports, report_id);
}

std::optional<std::size_t> Descriptor::input_report_length(std::uint8_t report_id) const {
    return summed_length(*this, &Collection::input_reports, report_id);
}

std::size_t Descriptor::max_input_bytes_on_wire() const {
    std::size_t longest = 0;
    // Asks for the summed length instead of using this collection's bits, since the same id may go
    // on in another collection.
    for (const auto& c : collections)
        for (const auto& r : c.input_reports) longest = std::max(longest, input_report_length(r.report_id).value_or(0));
    // A numbered report has its id byte in front: a longest report of 8 bytes takes 9 on the wire.
    return longest + (uses_report_ids ? 1 : 0);
}

// Global values last until changed, usages are dropped after each main item, and the depth counts
// open collections. A malformed item fails the whole parse, so no partial result gets out. Empty
// input gives a descriptor without collections.
Result<Descriptor> parse_report_descriptor(std::span<const std::uint8_t> bytes) {
    Descriptor out;
    Globals globals;
    std::vector<Globals> stack;
    std::vector<Usage> usages;
    std::optional<Usage> usage_minimum;
    int depth = 0;

    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t item_at = i;
        const std::uint8_t prefix = bytes[i++];
        // Must be tested before the prefix is split into its parts. Read as a short item, 0xFE
        // would mean two data bytes, and the long item's own data would then be parsed as items.
        if (prefix == kLongItemPrefix) {
            // Long item: data size, tag, then the data; nothing here uses them.
            if (i + 2 > bytes.size()) return failure("truncated long item" + at(item_at));
            // For FE 02 10 AA BB the size is 2: the size and tag bytes are stepped over first,
            // then AA and BB.
            const std::size_t size = bytes[i];
            i += 2;
            if (i + size > bytes.size()) return failure("truncated long item" + at(item_at));
            i += size;
            continue;
        }
        // Prefix 0x81 splits into size 1, type 0 (main) and tag 8 (Input). The size code 3 stands
        // for four bytes; the other codes are the size itself.
        const std::size_t size = (prefix & 0x3) == 3 ? 4 : (prefix & 0x3);
        const std::uint8_t type = (prefix >> 2) & 0x3;
        const std::uint8_t tag = prefix >> 4;
        if (i + size > bytes.size()) return failure("truncated item" + at(item_at));
        std::uint32_t value = 0;
        // Data is little-endian: 06 00 FF sets the usage page to 0xFF00. An item without data has
        // the value 0.
        for (std::size_t k = 0; k < size; ++k) value |= std::uint32_t(bytes[i + k]) << (8 * k);
        i += size;

        switch (type) {
            case kMain: {
                switch (tag) {
                    case kCollection:
                        // Only a collection opened at depth 0 is recorded. Nested ones just change
                        // the depth, and their fields count for the top-level collection around
                        // them.
                        if (depth == 0) {
                            Collection c;
                            c.type = std::uint8_t(value);
                            std::optional<Usage> u;
                            // The first usage names the collection; a usage minimum stands in when
                            // no single usage was given.
                            if (!usages.empty()) u = usages.front();
                            else if (usage_minimum) u = usage_minimum;
                            if (u) {
                                // A short usage takes the page in force here, at the main item, so
                                // a Usage Page item placed after the Usage item still applies to
                                // it.
                                c.usage_page = u->has_page ? u->page : globals.usage_page;
                                c.usage = u->id;
                            } else {
                                c.usage_page = globals.usage_page;
                            }
                            out.collections.push_back(std::move(c));
                        }
                        ++depth;
                        break;
                    case kEndCollection:
                        if (depth == 0) return failure("End Collection without Collection" + at(item_at));
                        --depth;
                        break;
                    case kInput:
                    case kOutput:
                    case kFeature: {
                        // Fields outside every collection belong to no collection
                        // that a page could see; they are skipped.
                        if (depth == 0 || out.collections.empty()) break;
                        // Multiplied in 64 bits, as 65536 fields of 65536 bits would wrap to 0 in
                        // 32 bits and pass the check below.
                        const std::uint64_t bits = std::uint64_t(globals.report_size) * globals.report_count;
                        if (bits > kMaxReportBits) return failure("field is implausibly long" + at(item_at));
                        auto& c = out.collections.back();
                        auto& list = tag == kInput ? c.input_reports : tag == kOutput ? c.output_reports : c.feature_reports;
                        if (auto added = add_bits(list, globals.report_id, bits, item_at); !added) return added.error();
                        break;
                    }
                    default:
                        break;
                }
                // Local items apply to the next main item only.
                usages.clear();
                usage_minimum.reset();
                break;
            }
            case kGlobal:
                switch (tag) {
                    case kUsagePage: globals.usage_page = std::uint16_t(value); break;
                    case kReportSize: globals.report_size = value; break;
                    case kReportCount: globals.report_count = value; break;
                    case kReportId:
                        // Id 0 is kept for devices without report ids, and an id takes one byte on
                        // the wire.
                        if (value == 0 || value > 0xFF) return failure("invalid report id" + at(item_at));
                        globals.report_id = std::uint8_t(value);
                        // Not part of the globals, so a Pop does not undo it: one Report ID item
                        // anywhere marks the whole device as numbering its reports.
                        out.uses_report_ids = true;
                        break;
                    case kPush: stack.push_back(globals); break;
                    case kPop:
                        if (stack.empty()) return failure("Pop without Push" + at(item_at));
                        globals = stack.back();
                        stack.pop_back();
                        break;
                    default: break;
                }
                break;
            case kLocal: {
                // Other local items do not affect the result and are skipped.
                if (tag != kUsage && tag != kUsageMinimum) break;
                Usage u;
                u.id = std::uint16_t(value & 0xFFFF);
                // A four-byte value of 0xFF010002 means page 0xFF01 and usage 2, whatever the
                // current usage page is.
                if (size == 4) {
                    u.page = std::uint16_t(value >> 16);
                    u.has_page = true;
                }
                if (tag == kUsage) usages.push_back(u);
                else usage_minimum = u;
                break;
            }
            default:
                // Reserved item type: skipped like the kernel does.
                break;
        }
    }
    // Collections must be balanced at the end; a Push without its Pop is accepted.
    if (depth != 0) return failure("descriptor ends inside a collection");
    return out;
}

bool is_protected(std::uint16_t usage_page, std::uint16_t usage, ReportKind kind) {
    constexpr std::uint16_t kGenericDesktop = 0x01, kKeyboardPage = 0x07;
    // These two pages are protected for all report kinds. On the desktop page below, pointer and
    // keyboard usages protect input and output but leave feature reports open, while the system
    // controls protect all three.
    if (usage_page == kFidoUsagePage || usage_page == kKeyboardPage) return true;
    if (usage_page != kGenericDesktop) return false;
    // Pointer, mouse, keyboard, keypad.
    if (usage == 0x01 || usage == 0x02 || usage == 0x06 || usage == 0x07) return kind != ReportKind::Feature;
    // System control .. system warm restart; system dock .. system display swap.
    return (usage >= 0x80 && usage <= 0x8F) || (usage >= 0xA0 && usage <= 0xB6);
}

PageView page_view(const Descriptor& full) {
    PageView view;
    view.descriptor.uses_report_ids = full.uses_report_ids;
    const auto note = [](std::vector<std::uint8_t>& ids, const std::vector<ReportInfo>& reports) {
        for (const auto& r : reports)
            if (std::find(ids.begin(), ids.end(), r.report_id) == ids.end()) ids.push_back(r.report_id);
    };
    // A mouse collection with input report 1 and feature report 2 stays visible with report 2
    // alone. With just the input report it disappears. Either way id 1 is noted as protected.
    for (const auto& c : full.collections) {
        const bool in = is_protected(c.usage_page, c.usage, ReportKind::Input);
        const bool out = is_protected(c.usage_page, c.usage, ReportKind::Output);
        const bool feature = is_protected(c.usage_page, c.usage, ReportKind::Feature);
        if (in) note(view.protected_input_ids, c.input_reports);
        if (out) note(view.protected_output_ids, c.output_reports);
        Collection visible{c.usage_page, c.usage, c.type, in ? std::vector<ReportInfo>{} : c.input_reports,
                           out ? std::vector<ReportInfo>{} : c.output_reports,
                           feature ? std::vector<ReportInfo>{} : c.feature_reports};
        const bool has_reports = !c.input_reports.empty() || !c.output_reports.empty() || !c.feature_reports.empty();
        const bool keeps_reports =
            !visible.input_reports.empty() || !visible.output_reports.empty() || !visible.feature_reports.empty();
        // A collection without any report is nobody's secret; one whose every
        // report is protected is left out, as wholly protected ones are.
        if (keeps_reports || (!has_reports && !(in && out && feature))) view.descriptor.collections.push_back(visible);
    }
    // A device that has no collections at all is still offered; one whose collections were all
    // taken out is not.
    view.offered = full.collections.empty() || !view.descriptor.collections.empty();
    return view;
}

// Protection goes by id alone: an id that a protected collection uses is protected even if a
// visible collection lists it too.
bool PageView::input_protected(std::uint8_t report_id) const {
    return std::find(protected_input_ids.begin(), protected_input_ids.end(), report_id) != protected_input_ids.end();
}

bool PageView::output_protected(std::uint8_t report_id) const {
    return std::find(protected_output_ids.begin(), protected_output_ids.end(), report_id) !=
           protected_output_ids.end();
}

Result<std::vector<std::uint8_t>> output_report_bytes(const Descriptor& descriptor, std::uint8_t report_id,
                                                      std::span<const std::uint8_t> data) {
    // Id 0 stands for a device without report ids, so the id given has to fit the kind of device
    // before a length is looked up.
    if (descriptor.uses_report_ids && report_id == 0)
        return failure("the device numbers its reports; report id 0 is not one of them");
    if (!descriptor.uses_report_ids && report_id != 0)
        return failure("the device uses no report ids; only report id 0 can be sent");
    const auto length = descriptor.output_report_length(report_id);
    if (!length) return failure("the device has no output report " + std::to_string(report_id));
    // Data that is too long is refused rather than cut; shorter data is padded below.
    if (data.size() > *length)
        return failure("output report " + std::to_string(report_id) + " takes at most " + std::to_string(*length) +
                       " bytes, not " + std::to_string(data.size()));
    // Starts as zeros, which become the padding: report 3 of length 4 with data AA BB gives 03 AA
    // BB 00 00. The id byte is there even when it is 0.
    std::vector<std::uint8_t> out(1 + *length, 0);
    out[0] = report_id;
    std::copy(data.begin(), data.end(), out.begin() + 1);
    return out;
}

std::optional<InputReport> split_input_report(const Descriptor& descriptor, std::span<const std::uint8_t> raw) {
    // Without report ids the first byte is already data, so everything is passed on under id 0,
    // even an empty read.
    if (!descriptor.uses_report_ids) return InputReport{0, std::vector<std::uint8_t>(raw.begin(), raw.end())};
    // With report ids an empty read lacks even the id byte, so there is no report to return.
    if (raw.empty()) return std::nullopt;
    // The bytes 02 10 20 become report 2 with the data 10 20.
    return InputReport{raw[0], std::vector<std::uint8_t>(raw.begin() + 1, raw.end())};
}

}  // namespace zkv::hid
