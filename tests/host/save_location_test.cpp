// Where a save dialog opens for a suggested name.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "shell/services/save_location.h"

namespace zkv::shell {
namespace {

using namespace std::string_literals;

struct SuggestionCase {
    std::string suggested;
    std::vector<std::string> folders;
    std::string expected;
};

// A case names itself by the start of its name, every byte that is not plain
// printable ASCII shown as '?' (names hold control characters and run long).
std::string shown(const std::string& name) {
    std::string text;
    for (const char c : name.substr(0, 24)) text += (c >= 0x20 && c < 0x7f) ? c : '?';
    return text;
}

void PrintTo(const SuggestionCase& c, std::ostream* out) { *out << shown(c.suggested); }


class SuggestedSavePath : public testing::TestWithParam<SuggestionCase> {};

TEST_P(SuggestedSavePath, PlacesTheNameInTheFirstFolder) {
    const auto& c = GetParam();
    EXPECT_EQ(suggested_save_path(c.suggested, c.folders), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SuggestedSavePath,
    testing::Values(
        SuggestionCase{"Onboard configuration.json", {"/home/u/Documents", "/home/u/Downloads"},
                       "/home/u/Documents/Onboard configuration.json"},
        SuggestionCase{"Work.json", {"", "/home/u/Downloads"}, "/home/u/Downloads/Work.json"},
        SuggestionCase{"板载配置.json", {"/home/u/文档"}, "/home/u/文档/板载配置.json"},
        // The page names a file, never a folder outside the chosen one.
        SuggestionCase{"../../etc/x.json", {"/home/u/Documents"}, "/home/u/Documents/x.json"},
        SuggestionCase{"sub/x.json", {"/home/u/Documents"}, "/home/u/Documents/x.json"},
        SuggestionCase{"..", {"/home/u/Documents"}, "/home/u/Documents"},
        SuggestionCase{"", {"/home/u/Documents"}, "/home/u/Documents"},
        SuggestionCase{"/tmp/chosen.json", {"/home/u/Documents"}, "/tmp/chosen.json"},
        SuggestionCase{"x.json", {}, "x.json"},
        // What file systems do not take never reaches the dialog.
        SuggestionCase{"macro_a\0b.json"s, {"/home/u/Documents"}, "/home/u/Documents/macro_a_b.json"},
        SuggestionCase{"a\tb\x7f\xc2\x85" "c.json", {"/d"}, "/d/a_b__c.json"},
        SuggestionCase{"/tmp/e\0vil/x\ny.json"s, {"/d"}, "/tmp/e_vil/x_y.json"},
        SuggestionCase{std::string(1000, 'a') + ".json", {"/d"}, "/d/" + std::string(250, 'a') + ".json"},
        SuggestionCase{"/tmp/" + std::string(300, 'b') + ".json", {"/d"}, "/tmp/" + std::string(250, 'b') + ".json"}));

struct FitCase {
    std::string name;
    std::string expected;
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name.size() << " bytes: " << shown(c.name); }

class FitFileName : public testing::TestWithParam<FitCase> {};

TEST_P(FitFileName, TakesWhatFileSystemsTake) {
    const auto& c = GetParam();
    const std::string fitted = fit_file_name(c.name);
    EXPECT_EQ(fitted, c.expected);
    EXPECT_LE(fitted.size(), kMaxFileNameBytes);
}

std::string repeated(std::string_view part, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += part;
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitFileName,
    testing::Values(FitCase{"macro_Demo.json", "macro_Demo.json"},
                    FitCase{std::string(250, 'a') + ".json", std::string(250, 'a') + ".json"},
                    FitCase{std::string(251, 'a') + ".json", std::string(250, 'a') + ".json"},
                    // "é" is two bytes: 127 of them and ".json" make 259; 125 fit, never half of one.
                    FitCase{repeated("é", 127) + ".json", repeated("é", 125) + ".json"},
                    FitCase{repeated("é", 127) + "x.json", repeated("é", 125) + ".json"},
                    // No extension, or one too long to be one: the name is cut.
                    FitCase{std::string(300, 'c'), std::string(255, 'c')},
                    FitCase{"x." + std::string(300, 'd'), "x." + std::string(253, 'd')},
                    FitCase{"\0\x01\x1f"s, "___"}));

}  // namespace
}  // namespace zkv::shell
