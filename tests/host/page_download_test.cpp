// Which downloads a page may hand to the host, and the name they are offered under.

#include <gtest/gtest.h>

#include <string>

#include "shell/window/page_download.h"

namespace zkv::shell {
namespace {

using namespace std::string_literals;

// Covers two decisions about a page's download: whether the host takes it, and which file name is
// offered. Rows of addresses run through the PageDownload fixture into is_page_download, while
// download_base_name is called directly with suggested names.
struct DownloadCase {
    std::string page;
    std::string download;
    bool taken;
};

class PageDownload : public ::testing::TestWithParam<DownloadCase> {};

TEST_P(PageDownload, IsTakenOnlyFromThePackagedOrigin) {
    const auto& c = GetParam();
    EXPECT_EQ(is_page_download(c.page, c.download), c.taken) << c.page << " " << c.download;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageDownload,
    ::testing::Values(DownloadCase{"app://localhost/index.html", "blob:app://localhost/2f1c0b7e", true},
                      DownloadCase{"app://localhost/index.html?productName=x", "data:application/json,%7B%7D", true},
                      DownloadCase{"app://localhost/index.html", "app://localhost/firmware/q5.bin", true},
                      DownloadCase{"app://localhost/index.html", "https://example.com/file.json", false},
                      DownloadCase{"app://localhost/index.html", "blob:https://example.com/2f1c0b7e", false},
                      DownloadCase{"app://localhost.example.com/index.html", "blob:app://localhost/2f", false},
                      DownloadCase{"app://localhost:8080/index.html", "data:text/plain,x", false},
                      DownloadCase{"https://example.com/", "data:text/plain,x", false},
                      DownloadCase{"app://user@localhost/index.html", "data:text/plain,x", false},
                      DownloadCase{"", "data:text/plain,x", false}));

TEST(DownloadBaseName, KeepsOnlyTheLastPartOfTheSuggestion) {
    EXPECT_EQ(download_base_name("macro_Demo.json"), "macro_Demo.json");
    EXPECT_EQ(download_base_name("../../.bashrc"), ".bashrc");
    EXPECT_EQ(download_base_name("/etc/passwd"), "passwd");
    // Backslashes separate folders too, whatever the platform.
    EXPECT_EQ(download_base_name("a\\b\\c.json"), "c.json");
    // ".." names a folder, so the fallback name is used.
    EXPECT_EQ(download_base_name(".."), "download");
    EXPECT_EQ(download_base_name("dir/"), "download");
    EXPECT_EQ(download_base_name(""), "download");
    // A name the save dialog could not offer is fitted first.
    EXPECT_EQ(download_base_name("dir/macro_a\0b.json"s), "macro_a_b.json");
    // 6 + 244 + 5 makes 255 bytes: the cut shortens the stem and keeps the extension.
    EXPECT_EQ(download_base_name("macro_" + std::string(1000, 'a') + ".json"), "macro_" + std::string(244, 'a') + ".json");
}

}  // namespace
}  // namespace zkv::shell
