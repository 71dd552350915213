// The setup plug-in's checks and the texts it writes: what the operator types is refused or
// carried through whole, and no typed character can break out of a shell or APT file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "plugins/setup_actions/SetupLogic.h"
#include "tests/support/TempTree.h"

using namespace setup;

TEST(SetupLogic, ProxyEntries) {
    struct Row {
        ProxyEntry entry;
        bool user, password, host, port;
    } rows[] = {
        {{"", "", "", ""}, false, false, false, false},  // no proxy
        {{"", "", "proxy.example.net", "3128"}, false, false, false, false},
        {{"op", "pw", "10.0.0.1", "65535"}, false, false, false, false},
        {{"", "", "proxy.example.net", "70000"}, false, false, false, true},
        {{"", "", "proxy.example.net", "0"}, false, false, false, true},
        {{"", "", "proxy.example.net", ""}, false, false, false, true},
        {{"", "", "proxy example.net", "80"}, false, false, true, false},
        {{"", "", "-proxy.net", "80"}, false, false, true, false},
        {{"", "", "proxy..net", "80"}, false, false, true, false},
        {{"", "", "proxy.net;rm", "80"}, false, false, true, false},
        {{"", "pw", "proxy.net", "80"}, false, true, false, false},  // a password needs a user
        {{"a b", "", "proxy.net", "80"}, true, false, false, false},
        {{"op", "", "", "80"}, true, false, false, true},  // entries without a host
    };
    for (const Row& r : rows) {
        ProxyCheck c = CheckProxy(r.entry);
        EXPECT_EQ(c.user, r.user) << r.entry.host << "/" << r.entry.user;
        EXPECT_EQ(c.password, r.password) << r.entry.host;
        EXPECT_EQ(c.host, r.host) << r.entry.host;
        EXPECT_EQ(c.port, r.port) << r.entry.host << ":" << r.entry.port;
    }
}

TEST(SetupLogic, FormFields) {
    const FieldRule postcode{"CodePostal", true, FieldKind::Postcode, 10};
    const FieldRule phone{"Fax", false, FieldKind::Phone, 15};
    const FieldRule email{"Email", false, FieldKind::Email, 80};
    const FieldRule name{"RaisonSociale", true, FieldKind::Text, 60};
    struct Row {
        const FieldRule& rule;
        const char* value;
        bool ok;
    } rows[] = {
        {postcode, "75011", true},
        {postcode, "750", false},
        {postcode, "75O11", false},
        {postcode, "", false},
        {phone, "", true},
        {phone, "01420", false},
        {phone, "0142000000", true},
        {email, "a@b.fr", true},
        {email, "a@b", false},
        {email, "a b@c.fr", false},
        {name, "Café Ödön", true},
        {name, "tab\there", false},
        {name, "ends in @", false},
        {name, "a@@@b", false},
        {name, "0123456789012345678901234567890123456789012345678901234567890", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FieldValid(r.rule, r.value), r.ok) << r.rule.property << " [" << r.value << "]";
}

TEST(SetupLogic, ProxyFilesCarryTypedTextSafely) {
    const ProxyEntry p{"op'é", "p\"w $(x)", "proxy.example.net", "3128"};
    const std::string url = "http://op%27%C3%A9:p%22w%20%24%28x%29@proxy.example.net:3128/";
    EXPECT_EQ(ProxyUrl(p), url);
    EXPECT_NE(ShellProxyFile(p).find("export http_proxy='" + url + "'\n"), std::string::npos);
    EXPECT_NE(AptProxyFile(p).find("Acquire::http::Proxy \"" + url + "\";"), std::string::npos);
    EXPECT_EQ(ProxyUrl({"", "", "h", "1"}), "http://h:1/");
    // The record reads back what was typed.
    std::optional<ProxyEntry> back = ParseProxyRecord(ProxyRecordFile(p));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->user, p.user);
    EXPECT_EQ(back->password, p.password);
    EXPECT_EQ(back->host, p.host);
    EXPECT_EQ(back->port, p.port);
    EXPECT_FALSE(ParseProxyRecord("garbage\n%%%\n"));
}

TEST(SetupLogic, KeyboardAndLocale) {
    EXPECT_EQ(KeyboardForTag("fr_BE"), 4);
    EXPECT_EQ(KeyboardForTag("de_CH"), 6);
    EXPECT_EQ(KeyboardForTag("nl_XX"), 10);  // the language's first layout
    EXPECT_EQ(KeyboardForTag("zz"), 1);
    EXPECT_EQ(std::string(Keyboard(0).layout), "us");
    EXPECT_EQ(std::string(Keyboard(25).layout), "us");
    EXPECT_NE(KeyboardFile(7).find("XKBLAYOUT=\"ch\"\nXKBVARIANT=\"fr\""), std::string::npos);
    EXPECT_EQ(LocaleFile("FR", "be"), "LANG=fr_BE.UTF-8\nLANGUAGE=fr_BE:fr\n");
    EXPECT_FALSE(LocaleFile("fr", "B1"));
    EXPECT_FALSE(LocaleFile("fre", "FR"));
}

TEST(SetupLogic, AtomicWriteReplacesWholeAndKeepsModes) {
    TempTree tree;
    const std::string path = tree.Path("target/etc/quilvane/proxy.conf");
    ASSERT_TRUE(WriteFileAtomically(path, "one\n", 0600));
    ASSERT_TRUE(WriteFileAtomically(path, "two\n", 0644));
    EXPECT_EQ(ReadFile(path), "two\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // No temporary file is left beside it.
    size_t files = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator(tree.Path("target/etc/quilvane")))
        ++files;
    EXPECT_EQ(files, 1u);
    // Under a regular file nothing can be made: the error says so and nothing is written.
    tree.Write("blocker", "x");
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(tree.Path("blocker/etc/x"), "y", 0644, &error));
    EXPECT_NE(error, "");
    EXPECT_TRUE(RemoveFile(tree.Path("target/none")));
}

// The reason ends up in the log line of the failed write, so it names the step and the path.
TEST(SetupLogic, FailedWritesSayWhyAndLeaveNothingBehind) {
    TempTree tree;
    tree.Write("blocker", "x");
    tree.Write("target/dir/child", "x");
    struct Row {
        const char* name;
        std::string path;
        bool remove;
        std::string reason;
        const char* directory;  // holds no temporary file afterwards
    } rows[] = {
        {"parent is a file", tree.Path("blocker/etc/x"), false,
         "cannot create " + tree.Path("blocker/etc") + ": " + std::strerror(ENOTDIR), "."},
        {"path is a directory", tree.Path("target/dir"), false,
         "cannot rename over " + tree.Path("target/dir") + ": " + std::strerror(EISDIR), "target"},
        {"removing a directory", tree.Path("target/dir"), true,
         "cannot remove " + tree.Path("target/dir") + ": " + std::strerror(EISDIR), "target"},
    };
    for (const Row& r : rows) {
        std::string error;
        const bool ok = r.remove ? RemoveFile(r.path, &error)
                                 : WriteFileAtomically(r.path, "text\n", 0644, &error);
        EXPECT_FALSE(ok) << r.name;
        EXPECT_EQ(error, r.reason) << r.name;
        for (const auto& e : std::filesystem::directory_iterator(tree.Path(r.directory)))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << r.name;
    }
}

TEST(SetupLogic, WholeFileTellsMissingFromEmpty) {
    TempTree tree;
    tree.Write("empty", "");
    tree.Write("text", std::string("a\0b", 3));
    EXPECT_EQ(ReadWholeFile(tree.Path("empty")), "");
    EXPECT_EQ(ReadWholeFile(tree.Path("text")), std::string("a\0b", 3));
    EXPECT_FALSE(ReadWholeFile(tree.Path("none")));
}

TEST(SetupLogic, ProfileAndTextReaders) {
    const std::string ini =
        "\xEF\xBB\xBF; c\n[Other]\nTargetRoot=no\n[setup]\n targetroot = \"..\\data\\t\" \n";
    EXPECT_EQ(ProfileValue(ini, "SETUP", "TargetRoot"), "..\\data\\t");
    EXPECT_FALSE(ProfileValue(ini, "SETUP", "MinFreeMB"));
    EXPECT_FALSE(ProfileValue("[SETUP\nTargetRoot=x", "SETUP", "TargetRoot"));
    EXPECT_EQ(NativePath("..\\data\\target"), "../data/target");
    EXPECT_EQ(Narrow(Widen("Liège €𝄞")), "Liège €𝄞");
    EXPECT_EQ(Widen("\xC3"), L"\uFFFD");
    EXPECT_EQ(PercentDecode(PercentEncode("a b%zz")), "a b%zz");
    EXPECT_EQ(PercentDecode("%4"), "%4");
}
