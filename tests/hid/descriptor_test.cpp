/*
 * Feeds HID report descriptors, written out as raw item bytes, to the parser and checks what is
 * built on the parsed result. The same constant byte arrays serve several tests, so changing one
 * shifts expected lengths in more than one place. A parsed Descriptor is compared directly,
 * narrowed by page_view to what a web page may see, or used to frame output reports and split
 * input reports. Expected report lengths are in bits in the collection lists, but in bytes
 * wherever a length function or a wire buffer is checked. The tests share no mutable state and may
 * run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hid/descriptor.h"

namespace zkv::hid {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A boot-protocol mouse: three buttons, X, Y; no report ids.
const Bytes kPlainMouse = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03,
    0x15, 0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x05, 0x81, 0x01,
    0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06,
    0xC0, 0xC0,
};

// A wireless keyboard's interface: keyboard (report 1, with the LED output
// report), consumer control (report 3) and system control (report 4).
const Bytes kKeyboardWithIds = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x01,
    0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02,
    0x95, 0x01, 0x75, 0x08, 0x81, 0x03,
    0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02,
    0x95, 0x01, 0x75, 0x03, 0x91, 0x03,
    0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x05, 0x07, 0x19, 0x00, 0x2A, 0xFF, 0x00, 0x81, 0x00,
    0xC0,
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x03,
    0x75, 0x10, 0x95, 0x02, 0x15, 0x01, 0x26, 0x8C, 0x02, 0x19, 0x01, 0x2A, 0x8C, 0x02, 0x81, 0x00,
    0xC0,
    0x05, 0x01, 0x09, 0x80, 0xA1, 0x01, 0x85, 0x04,
    0x75, 0x02, 0x95, 0x01, 0x15, 0x01, 0x25, 0x03, 0x09, 0x82, 0x09, 0x81, 0x09, 0x83, 0x81, 0x60,
    0x75, 0x06, 0x81, 0x03,
    0xC0,
};

// The mouse's configuration interface: vendor page 0xFF01, usage 0x10,
// 64-byte input and output reports, no report ids.
const Bytes kVendorConfig = {
    0x06, 0x01, 0xFF, 0x09, 0x10, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
    0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0,
};

// A composite interface: a mouse (report 1, 16-bit axes, pan as a 4-byte
// consumer usage), consumer control declared with an extended usage, and the
// firmware-update collection 0xFF06/0x02 (report 11, 63 bytes) inside a
// Push/Pop pair.
const Bytes kComposite = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x01, 0xA1, 0x00,
    0x05, 0x09, 0x19, 0x01, 0x29, 0x05, 0x15, 0x00, 0x25, 0x01, 0x95, 0x05, 0x75, 0x01, 0x81, 0x02,
    0x95, 0x01, 0x75, 0x03, 0x81, 0x01,
    0x05, 0x01, 0x16, 0x00, 0x80, 0x26, 0xFF, 0x7F, 0x75, 0x10, 0x95, 0x02, 0x09, 0x30, 0x09, 0x31, 0x81, 0x06,
    0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x01, 0x09, 0x38, 0x81, 0x06,
    0x0B, 0x38, 0x02, 0x0C, 0x00, 0x95, 0x01, 0x81, 0x06,
    0xC0, 0xC0,
    0x0B, 0x01, 0x00, 0x0C, 0x00, 0xA1, 0x01, 0x85, 0x02,
    0x75, 0x10, 0x95, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x03, 0x19, 0x00, 0x2A, 0xFF, 0x03, 0x81, 0x00,
    0xC0,
    0xA4,
    0x06, 0x06, 0xFF, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x0B, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
    0x95, 0x3F, 0x09, 0x01, 0x81, 0x02, 0x95, 0x3F, 0x09, 0x01, 0x91, 0x02, 0xC0,
    0xB4,
};

// A FIDO U2F security key.
const Bytes kFido = {
    0x06, 0xD0, 0xF1, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x20, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
    0x95, 0x40, 0x81, 0x02, 0x09, 0x21, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x91, 0x02, 0xC0,
};

// Joining two descriptors byte by byte is valid because a descriptor is a flat run of items.
// Global items of the first part stay in force in the second, so the second must set its own
// report id, usage page and sizes where they differ.
Bytes concat(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// One expected top-level collection. Each ReportInfo pairs a report id with a length in bits,
// padding included; id 0 stands for the single unnumbered report of a device without ids.
struct ExpectedCollection {
    std::uint16_t usage_page, usage;
    std::vector<ReportInfo> input, output;
};

struct DescriptorCase {
    // Becomes the last part of the test's name, where gtest accepts only letters, digits and
    // underscores, and it must differ between cases.
    const char* name;
    Bytes bytes;
    bool uses_report_ids;
    std::vector<ExpectedCollection> collections;
};

// Carries no state of its own; it ties the DescriptorCase values instantiated below to the test
// body.
class ParsesRealDescriptors : public ::testing::TestWithParam<DescriptorCase> {};

// Compares the parser's collections with the expected ones in descriptor order. A nested
// collection gets no entry of its own: the fields in the mouse's inner physical collection count
// towards the mouse collection around it.
TEST_P(ParsesRealDescriptors, CollectionsAndReportLengths) {
    const auto& c = GetParam();
    const Descriptor d = parse_report_descriptor(c.bytes).value();
    EXPECT_EQ(d.uses_report_ids, c.uses_report_ids);
    // Has to stop the test on a mismatch, because the loop indexes both lists by the expected
    // count.
    ASSERT_EQ(d.collections.size(), c.collections.size());
    for (std::size_t i = 0; i < c.collections.size(); ++i) {
        SCOPED_TRACE("collection " + std::to_string(i));
        const auto& got = d.collections[i];
        const auto& want = c.collections[i];
        EXPECT_EQ(got.usage_page, want.usage_page);
        EXPECT_EQ(got.usage, want.usage);
        // 0x01 is the HID type of an application collection, the kind that forms the top level in
        // each of these descriptors.
        EXPECT_EQ(got.type, 0x01);
        EXPECT_EQ(got.input_reports, want.input);
        EXPECT_EQ(got.output_reports, want.output);
        // None of the descriptors in this table has a Feature item (0xB1), so a feature report
        // here would mean that an item was misread.
        EXPECT_TRUE(got.feature_reports.empty());
    }
}

// The bit counts are sums over a report's fields. The plain mouse has 3 buttons + 5 padding + 2
// axes of 8 = 24. The composite mouse has 5 + 3 + 2 * 16 + 8 wheel + 8 pan = 56. The update report
// has 63 * 8 = 504.
INSTANTIATE_TEST_SUITE_P(
    HidDescriptor, ParsesRealDescriptors,
    ::testing::Values(
        DescriptorCase{"plain_mouse", kPlainMouse, false, {{0x01, 0x02, {{0, 24}}, {}}}},
        DescriptorCase{"keyboard_with_ids",
                       kKeyboardWithIds,
                       true,
                       {{0x01, 0x06, {{1, 64}}, {{1, 8}}}, {0x0C, 0x01, {{3, 32}}, {}}, {0x01, 0x80, {{4, 8}}, {}}}},
        DescriptorCase{"vendor_config", kVendorConfig, false, {{0xFF01, 0x10, {{0, 512}}, {{0, 512}}}}},
        DescriptorCase{"composite",
                       kComposite,
                       true,
                       {{0x01, 0x02, {{1, 56}}, {}}, {0x0C, 0x01, {{2, 16}}, {}}, {0xFF06, 0x02, {{11, 504}}, {{11, 504}}}}},
        DescriptorCase{"fido", kFido, false, {{0xF1D0, 0x01, {{0, 512}}, {{0, 512}}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Lengths asked for by report id, in bytes and without the id byte; id 0 is the one to ask for
// when the descriptor declares none. The longest input on the wire does count the id byte, but
// only where ids are used, so 64 data bytes without ids and 63 with them both give 64.
TEST(HidDescriptor, ReportLengthsOverTheWholeDescriptor) {
    const Descriptor config = parse_report_descriptor(kVendorConfig).value();
    EXPECT_EQ(config.output_report_length(0), 64u);
    EXPECT_EQ(config.input_report_length(0), 64u);
    EXPECT_EQ(config.max_input_bytes_on_wire(), 64u);

    const Descriptor composite = parse_report_descriptor(kComposite).value();
    EXPECT_EQ(composite.output_report_length(11), 63u);
    // Report 1 exists, but only as an input report; a length is looked up per direction, not per
    // id alone.
    EXPECT_EQ(composite.output_report_length(1), std::nullopt);
    EXPECT_EQ(composite.input_report_length(1), 7u);
    EXPECT_EQ(composite.max_input_bytes_on_wire(), 64u);   // 63 data bytes + report id

    // Five LED bits and three padding bits make one byte.
    EXPECT_EQ(parse_report_descriptor(kKeyboardWithIds).value().output_report_length(1), 1u);
}

// Protection depends on usage page, usage and report kind together. The table probes the edges of
// the protected system usages, with 0x8F in and 0x90 out, 0xB6 in and 0xB7 out, so an off-by-one
// in a range check shows up here.
TEST(HidProtection, TheWebPlatformsProtectedUsages) {
    using K = ReportKind;
    struct Case {
        std::uint16_t page, usage;
        bool input, output, feature;   // protected?
    };
    const Case cases[] = {
        {0xF1D0, 0x01, true, true, true},      // FIDO
        {0xF1D0, 0x55, true, true, true},
        {0x0007, 0x00, true, true, true},      // keyboard page
        {0x0001, 0x01, true, true, false},     // pointer: its feature reports stay usable
        {0x0001, 0x02, true, true, false},     // mouse
        {0x0001, 0x06, true, true, false},     // keyboard
        {0x0001, 0x07, true, true, false},     // keypad
        {0x0001, 0x04, false, false, false},   // joystick
        {0x0001, 0x05, false, false, false},   // gamepad
        {0x0001, 0x80, true, true, true},      // system control
        {0x0001, 0x8F, true, true, true},      // system warm restart
        {0x0001, 0x90, false, false, false},   // d-pad up
        {0x0001, 0xA0, true, true, true},      // system dock
        {0x0001, 0xB6, true, true, true},      // system display swap
        {0x0001, 0xB7, false, false, false},
        {0x000C, 0x01, false, false, false},   // consumer control
        {0xFF01, 0x10, false, false, false},   // the mouse's configuration collection
        {0xFF06, 0x02, false, false, false},   // its firmware-update collection
    };
    for (const auto& c : cases) {
        // The trace is in decimal: a failure for 0xFF01/0x10 is reported as 65281/16.
        SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.usage));
        EXPECT_EQ(is_protected(c.page, c.usage, K::Input), c.input);
        EXPECT_EQ(is_protected(c.page, c.usage, K::Output), c.output);
        EXPECT_EQ(is_protected(c.page, c.usage, K::Feature), c.feature);
    }
}

// The vendor collection with report id 2 beside a FIDO collection with id 1,
// on one node.
Bytes vendor_and_fido() {
    // Seven bytes is where the Collection item ends in both arrays: 3 for the usage page, 2 for
    // the usage, 2 for the collection. The Report ID item (0x85) goes right behind it, before any
    // Input or Output item, so that it covers all reports of its collection. A change to the start
    // of either array moves this offset.
    Bytes fido = kFido;
    fido.insert(fido.begin() + 7, {0x85, 0x01});
    Bytes vendor = kVendorConfig;
    vendor.insert(vendor.begin() + 7, {0x85, 0x02});
    return concat(vendor, fido);
}

// page_view drops reports of protected kinds, then collections with nothing left, and the device
// is offered if a collection remains. The keyboard shows each step: reports 1 and 4 are protected,
// the keyboard and system control collections vanish, and the consumer control collection keeps
// the device on offer.
TEST(HidProtection, APageSeesOnlyWhatIsNotProtected) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool offered;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> listed;   // usage page, usage
        // Ids of the reports withheld, per direction. {0} is not the same as {}: it says that the
        // unnumbered report of a device without ids is protected.
        std::vector<std::uint8_t> protected_inputs, protected_outputs;
    };
    // A mouse with a feature report (resolution multiplier): only that stays.
    const Bytes mouse_with_feature = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x30, 0x15, 0x81, 0x25,
                                      0x7F, 0x75, 0x08, 0x95, 0x01, 0x81, 0x06, 0x85, 0x02, 0x09, 0x48, 0x75, 0x08,
                                      0x95, 0x01, 0xB1, 0x02, 0xC0};
    // The feature-report case is the one where a collection with a protected usage stays listed:
    // mouse usages protect input and output but not feature reports, so 0x01/0x02 remains, without
    // its input report 1.
    const Case cases[] = {
        {"the mouse's configuration interface", kVendorConfig, true, {{0xFF01, 0x10}}, {}, {}},
        {"a security key", kFido, false, {}, {0}, {0}},
        {"a boot mouse", kPlainMouse, false, {}, {0}, {}},
        {"a keyboard: its consumer control only", kKeyboardWithIds, true, {{0x0C, 0x01}}, {1, 4}, {1}},
        {"a composite mouse: consumer control and the update collection", kComposite, true,
         {{0x0C, 0x01}, {0xFF06, 0x02}}, {1}, {}},
        {"the mouse's vendor collection beside FIDO", vendor_and_fido(), true, {{0xFF01, 0x10}}, {1}, {1}},
        {"a mouse's feature report", mouse_with_feature, true, {{0x01, 0x02}}, {1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PageView view = page_view(parse_report_descriptor(c.bytes).value());
        EXPECT_EQ(view.offered, c.offered);
        std::vector<std::pair<std::uint16_t, std::uint16_t>> listed;
        for (const auto& col : view.descriptor.collections) {
            listed.emplace_back(col.usage_page, col.usage);
            // A listed collection may have a protected usage, so being listed is not enough; its
            // reports of the protected kinds must be gone too.
            if (is_protected(col.usage_page, col.usage, ReportKind::Input)) EXPECT_TRUE(col.input_reports.empty());
            if (is_protected(col.usage_page, col.usage, ReportKind::Output)) EXPECT_TRUE(col.output_reports.empty());
        }
        // Order matters in this comparison: collections stay in the order of the descriptor.
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(view.protected_input_ids, c.protected_inputs);
        EXPECT_EQ(view.protected_output_ids, c.protected_outputs);
    }
}

// Skipping an item means skipping its data as well, otherwise the data bytes would be read as
// items of their own.
TEST(HidDescriptor, LongItemsAndReservedItemsAreSkipped) {
    // A long item (tag 0x10, 3 data bytes) before the descriptor, a reserved
    // short item (type 3) inside it.
    Bytes bytes = {0xFE, 0x03, 0x10, 0xAA, 0xBB, 0xCC};
    // Leaves out the closing 0xC0, so that the reserved item lands inside the still open
    // collection.
    bytes.insert(bytes.end(), kVendorConfig.begin(), kVendorConfig.end() - 1);
    // 0x0D is size 1, type 3, so 0x55 is its data. Were 0x55 read as an item, it would be a
    // one-byte global item that swallows the 0xC0, and the collection would never close.
    bytes.insert(bytes.end(), {0x0D, 0x55, 0xC0});
    const Descriptor d = parse_report_descriptor(bytes).value();
    ASSERT_EQ(d.collections.size(), 1u);
    EXPECT_EQ(d.collections[0].usage_page, 0xFF01);
    EXPECT_EQ(d.output_report_length(0), 64u);
}

// Each case breaks one rule and must fail as a whole, with no partial descriptor returned. 0x06
// announces two data bytes and has one; the long item announces eight and has one.
TEST(HidDescriptor, MalformedDescriptorsAreRejected) {
    // The absurd field has a report size and a report count of 0x7FFFFFFF each. Their product is
    // close to 2^62 bits, which a 32-bit multiplication would wrap to a small, plausible length.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"truncated item", {0x05, 0x01, 0x06, 0x01}},
        {"truncated long item", {0xFE, 0x08, 0x10, 0x00}},
        {"end without collection", {0x05, 0x01, 0xC0}},
        {"ends inside a collection", {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01}},
        {"pop without push", {0xB4}},
        {"report id zero", {0x85, 0x00}},
        {"absurd field", {0x06, 0x01, 0xFF, 0x09, 0x10, 0xA1, 0x01, 0x77, 0xFF, 0xFF, 0xFF, 0x7F, 0x97, 0xFF,
                          0xFF, 0xFF, 0x7F, 0x81, 0x02, 0xC0}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(parse_report_descriptor(bytes).ok());
    }
}

// ------------------------------------------------ output and input reports --

struct OutputCase {
    const char* name;
    const Bytes* descriptor;
    std::uint8_t report_id;
    std::size_t data_length;
    // Counts the leading report id byte, which is present even for id 0, so an accepted report has
    // at least one byte and 0 is free to mean refusal.
    std::size_t wire_length;   // 0: refused
};

// Short data is filled up with zeros, while data that is too long is refused, not cut. Nine bytes
// on update report 11 give 64 on the wire: the id, the nine bytes, then 54 zeros. The id must be
// declared as an output report, and must be 0 exactly when the descriptor uses no ids.
TEST(HidReports, OutputReportsArePaddedToTheDeclaredLength) {
    const std::vector<OutputCase> cases = {
        {"63 data bytes on the 64-byte report", &kVendorConfig, 0, 63, 65},
        {"64 data bytes", &kVendorConfig, 0, 64, 65},
        {"empty report", &kVendorConfig, 0, 0, 65},
        {"one byte too many", &kVendorConfig, 0, 65, 0},
        {"report id on a device without ids", &kVendorConfig, 11, 63, 0},
        {"update report, 63 bytes", &kComposite, 11, 63, 64},
        {"update report, short", &kComposite, 11, 9, 64},
        {"report id 0 on a device with ids", &kComposite, 0, 63, 0},
        {"input-only report id", &kComposite, 1, 1, 0},
        {"undeclared report id", &kComposite, 12, 1, 0},
        {"keyboard LEDs", &kKeyboardWithIds, 1, 1, 2},
        {"no output reports at all", &kPlainMouse, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Descriptor d = parse_report_descriptor(*c.descriptor).value();
        Bytes data(c.data_length);
        // Runs from 0x80 upwards and stays non-zero for the lengths used here, so data cannot be
        // mistaken for padding.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(0x80 + i);
        if (c.wire_length == 0) {
            EXPECT_FALSE(output_report_bytes(d, c.report_id, data).ok());
            continue;
        }
        const Bytes wire = output_report_bytes(d, c.report_id, data).value();
        ASSERT_EQ(wire.size(), c.wire_length);
        EXPECT_EQ(wire[0], c.report_id);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), wire.begin() + 1));
        for (std::size_t i = 1 + data.size(); i < wire.size(); ++i) EXPECT_EQ(wire[i], 0) << "byte " << i;
    }
}

// Output always carries an id byte on the wire, but input does so only when the descriptor uses
// ids. Stripping a byte regardless would lose the first data byte of a device without ids.
TEST(HidReports, InputReportIdIsSplitOffOnlyWhenTheDescriptorUsesIds) {
    const Descriptor config = parse_report_descriptor(kVendorConfig).value();
    Bytes reply(64, 0);
    reply[0] = 0xAA;   // a reply's first data byte, not a report id
    reply[1] = 0x03;
    EXPECT_EQ(split_input_report(config, reply), (InputReport{0, reply}));
    // Without ids an empty read is still a report, with id 0 and no data. With ids, as at the end
    // of this test, it lacks even the id byte and yields nothing.
    EXPECT_EQ(split_input_report(config, Bytes{}), (InputReport{0, {}}));

    const Descriptor update = parse_report_descriptor(kComposite).value();
    Bytes raw(64, 0);
    raw[0] = 11;
    raw[1] = 0x5A;
    raw[2] = 0x01;
    const auto report = split_input_report(update, raw);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->report_id, 11);
    // Only the id byte is taken off, which leaves 63 of the 64 bytes.
    EXPECT_EQ(report->data, Bytes(raw.begin() + 1, raw.end()));
    EXPECT_EQ(split_input_report(update, Bytes{}), std::nullopt);
}

}  // namespace
}  // namespace zkv::hid
