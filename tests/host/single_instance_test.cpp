// What a second start sends to the running instance, and how that reads it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/services/single_instance_protocol.h"

namespace zkv {
namespace {

// ------------------------------------------------------------ hand-over --

TEST(HandoverTest, EncodesTheWorkingDirectoryAndArguments) {
    const auto msg = shell::encode_handover("/home/user", {"/usr/bin/zk-vorsel", "--a", "b c"});
    const std::string payload = "/home/user|/usr/bin/zk-vorsel|--a|b c";
    ASSERT_EQ(msg.size(), 12 + payload.size() + 1);
    EXPECT_EQ(std::vector<std::uint8_t>(msg.begin(), msg.begin() + 12),
              (std::vector<std::uint8_t>{0x06, 0x06, 0, 0, 0, 0, 0, 0, std::uint8_t(payload.size() + 1), 0, 0, 0}));
    EXPECT_EQ(std::string(msg.begin() + 12, msg.end()), payload + '\0');

    const auto size = shell::handover_payload_size(msg);
    ASSERT_EQ(size, payload.size() + 1);
    EXPECT_EQ(shell::parse_handover_payload({msg.data() + 12, *size}),
              (shell::Handover{"/home/user", {"/usr/bin/zk-vorsel", "--a", "b c"}}));
}

TEST(HandoverTest, DecodesUpToTheFirstNulAndSplitsAtEveryBar) {
    auto parse = [](std::string bytes) {
        return shell::parse_handover_payload(
            {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    };
    struct Case {
        const char* name;
        std::string payload;
        shell::Handover expected;
    };
    const Case cases[] = {
        {"empty directory", std::string("|/bin/x\0", 8), {"", {"/bin/x"}}},
        {"a bar inside an argument splits it", std::string("/d|/bin/x|a|b\0", 14), {"/d", {"/bin/x", "a", "b"}}},
        {"text after the first NUL is ignored", std::string("/d|/bin/x\0junk|more", 19), {"/d", {"/bin/x"}}},
        {"invalid UTF-8 is replaced", std::string("/d\xFF|/bin/x\xC3\0", 12), {"/d\uFFFD", {"/bin/x\uFFFD"}}},
        {"no separator at all", std::string("/d\0", 3), {"/d", {}}},
        {"no NUL", std::string("/d|/bin/x"), {"/d", {"/bin/x"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.payload), c.expected) << c.name;
}

TEST(HandoverTest, ARunningInstanceAcceptsOnlyItsOwnMessages) {
    auto msg = shell::encode_handover("/d", {"/bin/x"});
    msg[0] = 0x07;   // another tag
    EXPECT_FALSE(shell::handover_payload_size(msg).has_value());
    auto empty = shell::encode_handover("/d", {});
    for (int i = 8; i < 12; ++i) empty[i] = 0;   // zero bytes
    EXPECT_FALSE(shell::handover_payload_size(empty).has_value());
    auto huge = shell::encode_handover("/d", {});
    huge[11] = 0x7F;
    EXPECT_FALSE(shell::handover_payload_size(huge).has_value());
    EXPECT_FALSE(shell::handover_payload_size(std::vector<std::uint8_t>(11)).has_value());
    EXPECT_EQ(shell::single_instance_lock_name("com.velhart.ZKVorsel"), "com.velhart.ZKVorsel-sim");
    EXPECT_EQ(shell::single_instance_socket_name("com.velhart.ZKVorsel"), "com.velhart.ZKVorsel-siw");
}

TEST(HandoverTest, Utf8Checks) {
    EXPECT_TRUE(shell::is_valid_utf8("/home/用户"));
    EXPECT_FALSE(shell::is_valid_utf8("\xC0\xAF"));          // overlong
    EXPECT_FALSE(shell::is_valid_utf8("\xED\xA0\x80"));      // surrogate
    EXPECT_EQ(shell::utf8_lossy("a\xE2\x82z"), "a\uFFFDz");  // truncated sequence: one replacement
    EXPECT_EQ(shell::utf8_lossy("\xF0\x9F\x98\x80"), "\U0001F600");
}

}  // namespace
}  // namespace zkv
