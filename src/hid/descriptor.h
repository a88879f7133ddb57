#pragma once
// HID report descriptors: what a device says about its reports, read from the
// descriptor bytes it hands the host. Only what the HID access layer needs is
// kept: the top-level collections with their usage, and for every report id
// the length of its input, output and feature reports.
//
// Also the two conversions between the page's view of a report (report id +
// data) and the bytes a hidraw-style node takes and gives (report id first
// when the descriptor uses ids; always a leading byte on output).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hid/result.h"

namespace zkv::hid {

inline constexpr std::uint16_t kFidoUsagePage = 0xF1D0;

struct ReportInfo {
    std::uint8_t report_id = 0;   // 0 when the descriptor uses no report ids
    std::uint32_t bits = 0;       // total size of the report's fields
    // Length of the report's data in bytes, without the report id.
    std::size_t bytes() const { return (bits + 7) / 8; }
    friend bool operator==(const ReportInfo&, const ReportInfo&) = default;
};

struct Collection {
    std::uint16_t usage_page = 0;
    std::uint16_t usage = 0;
    std::uint8_t type = 0;   // 0x01 application, 0x00 physical, ...
    // In order of first appearance inside the collection.
    std::vector<ReportInfo> input_reports;
    std::vector<ReportInfo> output_reports;
    std::vector<ReportInfo> feature_reports;
};

struct Descriptor {
    std::vector<Collection> collections;   // top-level collections, in descriptor order
    bool uses_report_ids = false;

    // Declared data length (without the report id) of this output or input
    // report, added up over every collection that declares it; nothing when
    // the descriptor declares no such report.
    std::optional<std::size_t> output_report_length(std::uint8_t report_id) const;
    std::optional<std::size_t> input_report_length(std::uint8_t report_id) const;
    // The longest input report that a read can deliver, report id included.
    std::size_t max_input_bytes_on_wire() const;
};

// Parses the descriptor; an error for a truncated item, an End Collection
// without its Collection, a Pop without a Push, an invalid report id, an
// implausibly long report or a descriptor that ends inside a collection.
Result<Descriptor> parse_report_descriptor(std::span<const std::uint8_t> bytes);

enum class ReportKind { Input, Output, Feature };

// The web platform's protected usages: reports of these top-level collections
// never reach a page. FIDO / U2F (page 0xF1D0) and the keyboard page, wholly;
// Generic Desktop pointer, mouse, keyboard and keypad, their input and output
// reports (not their feature reports); Generic Desktop system control
// (0x80-0x8F) and system dock to display swap (0xA0-0xB6), wholly.
bool is_protected(std::uint16_t usage_page, std::uint16_t usage, ReportKind kind);

// What of a node a page may see and use.
struct PageView {
    // The collections with their unprotected reports only; a collection
    // whose every report is protected is left out.
    Descriptor descriptor;
    // Report ids that a protected collection declares: an input report with
    // one of them never reaches the page, an output report is refused.
    std::vector<std::uint8_t> protected_input_ids;
    std::vector<std::uint8_t> protected_output_ids;
    // False when the node has collections but none a page may use (a
    // security key, a keyboard): it is not offered at all.
    bool offered = true;

    bool input_protected(std::uint8_t report_id) const;
    bool output_protected(std::uint8_t report_id) const;
};
PageView page_view(const Descriptor& descriptor);

// The bytes to write for an output report: the report id, then the data,
// zero-padded to the declared length of that report. An error when the
// descriptor declares no such output report (report id 0 is the only valid id
// of a descriptor without ids and invalid in one with ids) or when the data
// is longer than declared.
Result<std::vector<std::uint8_t>> output_report_bytes(const Descriptor& descriptor, std::uint8_t report_id,
                                                      std::span<const std::uint8_t> data);

struct InputReport {
    std::uint8_t report_id = 0;
    std::vector<std::uint8_t> data;   // without the report id
    friend bool operator==(const InputReport&, const InputReport&) = default;
};

// Splits one read from the node into report id and data. Nothing when the
// read is empty while the descriptor uses ids (no report id to take).
std::optional<InputReport> split_input_report(const Descriptor& descriptor, std::span<const std::uint8_t> raw);

}  // namespace zkv::hid
