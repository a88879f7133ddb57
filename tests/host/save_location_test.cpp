// Where a save dialog opens for a suggested name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/services/save_location.h"

namespace zkv::shell {
namespace {

struct SuggestionCase {
    std::string suggested;
    std::vector<std::string> folders;
    std::string expected;
};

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
        SuggestionCase{"x.json", {}, "x.json"}));

}  // namespace
}  // namespace zkv::shell
