// The setup plug-in's checks and the texts it writes: what the operator types is refused or
// carried through whole, and no typed character can break out of a shell or APT file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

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
    const CountryRule france{"99999", std::pair<size_t, size_t>{10, 13}};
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
        EXPECT_EQ(FieldValid(r.rule, r.value, france), r.ok)
            << r.rule.property << " [" << r.value << "]";
    // A country without a rule takes any text that fits the field.
    EXPECT_TRUE(FieldValid(postcode, "750", {}));
    EXPECT_TRUE(FieldValid(phone, "ask the shop", {}));
    EXPECT_FALSE(FieldValid(postcode, "", {}));
    EXPECT_FALSE(FieldValid(postcode, "12345678901", {}));
    EXPECT_FALSE(FieldValid(postcode, "75@@@11", {}));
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

// ---- Countries' own rules

namespace {

std::string Dist(const char* relative) {
    return ReadFile(std::string(DIST_DIR) + "/" + relative);
}

// The country codes of KSOCountries.csv ("fr;PAYGB" gives GB), each once.
std::set<std::string> ShippedCountries() {
    std::set<std::string> codes;
    std::istringstream in(Dist("config/KSOCountries.csv"));
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(";PAY");
        if (at != std::string::npos)
            codes.insert(line.substr(at + 4, 2));
    }
    return codes;
}

}  // namespace

// Every shipped country: a postcode and a phone number of its own taken, others refused.
TEST(CountryRules, EveryShippedCountryTakesItsOwnPostcodesAndPhones) {
    struct Row {
        const char* country;
        std::vector<const char*> good, bad;
        const char *phone, *badPhone;
    } rows[] = {
        {"GB",
         {"SW1A 1AA", "M1 1AE", "B33 8TH", "CR2 6XH", "DN55 1PT", "W1A 0AX", "ec1a 1bb"},
         {"SW1A1AA", "SW1A 1A", "75011", "1AA SW1", "SW1A  1AA"},
         "+44 20 7946 0000",
         "+44 20 79460"},
        {"NL",
         {"1012 AB", "1012AB", "9999 zz"},
         {"1012", "1012 A", "AB 1012", "1012-AB"},
         "+31 20 123 4567",
         "020 123"},
        {"IE",
         {"D02 X285", "A65F4E2", "D6W 1234", "T12 AB3C"},
         {"D02", "2D0 X285", "D02 X28"},
         "+353 1 234 5678",
         "+353"},
        {"CA",
         {"K1A 0B1", "K1A0B1", "h2x 1y4"},
         {"K1A 0B", "12345", "KA1 0B1"},
         "+1 613 555 0100",
         "613 555"},
        {"FR", {"75011"}, {"7501", "750 11"}, "01 42 00 00 00", "01 42"},
        {"BE", {"1000"}, {"100", "B-1000"}, "+32 2 123 45 67", "+32 2"},
        {"CH", {"1201"}, {"12011"}, "+41 22 123 45 67", "022 123"},
        {"LU", {"1234", "L-1234", "l-1234"}, {"L1234", "12345"}, "+352 26 12 34", "+352"},
        {"MC", {"98000"}, {"9800"}, "+377 93 12 34 56", "93 12"},
        {"DE", {"10115"}, {"1011"}, "+49 30 123456", "030"},
        {"AT", {"1010"}, {"10100"}, "+43 1 234567", "01 2"},
        {"ES", {"28001"}, {"2800"}, "+34 912 345 678", "912 34"},
        {"IT", {"00184"}, {"0018"}, "+39 06 1234 5678", "06 12"},
        {"PT", {"1000-001"}, {"1000001", "1000-01"}, "+351 21 123 4567", "21 123"},
        {"DK", {"1050"}, {"DK-1050"}, "+45 12 34 56 78", "12 34 56"},
        {"NO", {"0150"}, {"01500"}, "+47 22 12 34 56", "22 12"},
        {"SE", {"114 55", "11455"}, {"114-55", "1145"}, "+46 8 123 456 78", "08 12"},
        {"FI", {"00100"}, {"0010"}, "+358 9 123 4567", "09 1"},
        {"PL", {"00-950"}, {"00950", "0-950"}, "+48 22 123 45 67", "22 123"},
        {"CZ", {"110 00", "11000"}, {"1100"}, "+420 212 345 678", "212 34"},
        {"HU", {"1051"}, {"105"}, "+36 1 234 5678", "1 234"},
        {"GR", {"105 57", "10557"}, {"1055"}, "+30 21 0123 4567", "21 012"},
        {"US", {"10001", "10001-0001"}, {"1000", "10001-001"}, "+1 212 555 0100", "555 0100"},
        {"MA", {"10000"}, {"1000"}, "+212 5 22 12 34 56", "5 22"},
    };
    const std::string rules = Dist("config/country_rules.ini");
    const FieldRule postcode{"CodePostal", true, FieldKind::Postcode, 10};
    const FieldRule phone{"Telephone", true, FieldKind::Phone, 20};
    std::set<std::string> covered;
    for (const Row& r : rows) {
        std::string problem;
        const CountryRule rule = CountryRuleOf(rules, r.country, &problem);
        EXPECT_EQ(problem, "") << r.country;
        ASSERT_TRUE(rule.postcode && rule.phoneDigits) << r.country << " has no rule";
        for (const char* p : r.good)
            EXPECT_TRUE(FieldValid(postcode, p, rule)) << r.country << " [" << p << "]";
        for (const char* p : r.bad)
            EXPECT_FALSE(FieldValid(postcode, p, rule)) << r.country << " [" << p << "]";
        EXPECT_TRUE(FieldValid(phone, r.phone, rule)) << r.country << " [" << r.phone << "]";
        EXPECT_FALSE(FieldValid(phone, r.badPhone, rule)) << r.country << " [" << r.badPhone << "]";
        covered.insert(r.country);
    }
    // The table and the rules file cover every country the wizard offers.
    EXPECT_EQ(covered, ShippedCountries());
    EXPECT_EQ(ShippedCountries().size(), 24u);
}

TEST(CountryRules, PatternLanguage) {
    struct Row {
        const char* pattern;
        const char* text;
        bool match;
    } rows[] = {
        {"9999", "1234", true},
        {"9999", "123", false},
        {"9999", "12345", false},
        {"9999", "12a4", false},
        {"AA", "xY", true},
        {"AA", "x1", false},
        {"??", "a1", true},
        {"??", "a-", false},
        {"L-9999", "L-1234", true},
        {"L-9999", "l-1234", true},  // literal letters in either case
        {"L-9999", "X-1234", false},
        {"9999 AA|9999AA", "1234AB", true},
        {"9999 AA | 9999AA", "1234 AB", true},  // blanks around '|' are layout
        {"9999 AA|9999AA", "1234  AB", false},
        {"|9999", "1234", true},
        {"9999|", "", true},  // an empty form takes the empty text only
        {"", "1", false},
        {"A", "\xC3\xA9", false},  // one letter, two bytes: no ASCII letter
        {"\xC3\xA9", "\xC3\xA9", true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MatchesPattern(r.pattern, r.text), r.match)
            << "[" << r.pattern << "] [" << r.text << "]";
}

TEST(CountryRules, PhoneShapes) {
    struct Row {
        const char* text;
        bool ok;
    } rows[] = {
        {"0142000000", true},
        {"+33 1 42 00 00 00", true},
        {"01 42 00 00 00", true},
        {"+33142000000", true},
        {"0142 000000", true},
        {"01  42000000", false},
        {" 0142000000", false},
        {"0142000000 ", false},
        {"+ 33142000000", false},
        {"++33142000000", false},
        {"01-42-00-00-00", false},
        {"(01) 42000000", false},
        {"014200000", false},
        {"01420000000000", false},
        {"+", false},
        {"", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ValidPhone(r.text, 10, 13), r.ok) << "[" << r.text << "]";
}

TEST(CountryRules, MissingOrUnreadableRulesTakeAnyText) {
    const std::string rules =
        "[XA]\nPostcode=99\nPhoneDigits=5-\n[XB]\nPostcode=\nPhoneDigits=7-3\n"
        "[XC]\nPhoneDigits=0-9\n[XD]\nPhoneDigits=8-99\n[XE]\nPhoneDigits= 6 - 9 \n";
    struct Row {
        const char* country;
        bool postcode, phone, problem;
    } rows[] = {
        {"XA", true, false, true},   {"XB", false, false, true}, {"XC", false, false, true},
        {"XD", false, false, true},  {"XE", false, true, false}, {"ZZ", false, false, false},
        {"xa", true, false, true},   {"", false, false, false},  {"X", false, false, false},
        {"1A", false, false, false},
    };
    for (const Row& r : rows) {
        std::string problem;
        const CountryRule rule = CountryRuleOf(rules, r.country, &problem);
        EXPECT_EQ(rule.postcode.has_value(), r.postcode) << r.country;
        EXPECT_EQ(rule.phoneDigits.has_value(), r.phone) << r.country;
        EXPECT_EQ(!problem.empty(), r.problem) << r.country << ": " << problem;
    }
    EXPECT_EQ(CountryRuleOf(rules, "XE").phoneDigits, (std::pair<size_t, size_t>{6, 9}));
}

// ---- Why an entry is refused

TEST(Refusals, TheFirstWrongEntryInTheScreensOrderAndWhy) {
    struct ProxyRow {
        ProxyEntry entry;
        int control;
        const char* reason;
    } proxies[] = {
        {{"", "", "proxy.example.net", "80999"}, kProxyPortEdit, reason::kProxyPort},
        {{"a b", "", "proxy..net", "0"}, kProxyHostEdit, reason::kProxyHost},  // host first
        {{"a b", "", "proxy.net", "80"}, kProxyUserEdit, reason::kProxyUser},
        {{"", "pw", "proxy.net", "80"}, kProxyPasswordEdit, reason::kProxyPasswordWithoutUser},
        {{"op", "p\tw", "proxy.net", "80"}, kProxyPasswordEdit, reason::kProxyPassword},
        {{"op", "", "", "80"}, kProxyPortEdit, reason::kProxyWithoutHost},
        {{"op", "pw", "", ""}, kProxyUserEdit, reason::kProxyWithoutHost},
        {{"", "", "proxy.net", "80"}, 0, ""},
    };
    for (const ProxyRow& r : proxies) {
        const Refusal refusal = ProxyRefusal(r.entry, CheckProxy(r.entry));
        EXPECT_EQ(refusal.control, r.control) << r.entry.host << ":" << r.entry.port;
        EXPECT_EQ(refusal.reason, r.reason) << r.entry.host << ":" << r.entry.port;
    }
    struct AccountRow {
        AccountEntry entry;
        int control;
        const char* reason;
    } accounts[] = {
        {{"123456", "SITE7", "passw0rd", "passw0rt"}, kConfirmationEdit, reason::kConfirmation},
        {{"123456", "SITE7", "short", "short"}, kAccountPasswordEdit, reason::kAccountPassword},
        {{"123456", "", "passw0rd", "other"}, kSiteEdit, reason::kSite},
        {{"12a", "", "", "x"}, kCustomerEdit, reason::kCustomer},
        {{"123456", "SITE7", "passw0rd", "passw0rd"}, 0, ""},
    };
    for (const AccountRow& r : accounts) {
        const Refusal refusal = AccountRefusal(CheckAccount(r.entry));
        EXPECT_EQ(refusal.control, r.control) << r.entry.customer << "/" << r.entry.confirmation;
        EXPECT_EQ(refusal.reason, r.reason) << r.entry.customer << "/" << r.entry.confirmation;
    }
    // A missing postcode and a wrong one say different things.
    const FormField& postcode = PointOfSaleForm()[2];
    EXPECT_STREQ(FieldReason(postcode, "7"), reason::kPostcode);
    EXPECT_STREQ(FieldReason(postcode, ""), reason::kPostcodeMissing);
}

// Every reason the checks give is a translation of its own range in all six languages.
TEST(Refusals, EveryReasonIsTranslatedInEveryLanguage) {
    std::set<std::string> reasons;
    for (const FormField& f : PointOfSaleForm())
        reasons.insert({f.missing, f.wrong});
    for (const char* r :
         {reason::kProxyHost, reason::kProxyPort, reason::kProxyUser, reason::kProxyPassword,
          reason::kProxyPasswordWithoutUser, reason::kProxyWithoutHost, reason::kCustomer,
          reason::kSite, reason::kAccountPassword, reason::kConfirmation})
        reasons.insert(r);
    const std::string trad = Dist("config/trad/VEK_Trad.xml");
    for (const std::string& id : reasons) {
        EXPECT_TRUE(id >= "id0300" && id <= "id0349" && id.size() == 6) << id;
        const size_t at = trad.find("<TraductionElement id=\"" + id + "\">");
        ASSERT_NE(at, std::string::npos) << id;
        const std::string element = trad.substr(at, trad.find("</TraductionElement>", at) - at);
        for (const char* code : {"en", "fr", "de", "es", "it", "nl"})
            EXPECT_NE(element.find(std::string("<Lang codeKSO=\"") + code + "\">"),
                      std::string::npos)
                << id << " " << code;
        EXPECT_EQ(trad.find("<TraductionElement id=\"" + id + "\">", at + 1), std::string::npos)
            << id << " twice";
    }
}

// The controls the screen is told to go to are the ones whose fields were refused.
TEST(Refusals, ControlsAreTheFieldsOfTheSaveFiles) {
    struct Screen {
        const char* section;
        std::vector<std::pair<std::string, int>> fields;
    };
    std::vector<Screen> screens = {
        {"StateConfProxy",
         {{"ProxyHost", kProxyHostEdit},
          {"ProxyPort", kProxyPortEdit},
          {"ProxyUser", kProxyUserEdit},
          {"ProxyPassword", kProxyPasswordEdit}}},
        {"StateInfo2",
         {{"CodeClient", kCustomerEdit},
          {"CodeKelor", kSiteEdit},
          {"AccountPassword", kAccountPasswordEdit},
          {"AccountPassword2", kConfirmationEdit}}},
        {"StateQvInfoPdv", {}},
    };
    for (const FormField& f : PointOfSaleForm())
        screens.back().fields.emplace_back(f.rule.property, f.control);
    for (const char* file : {"config/QV/QV_saveContext.ini", "config/RW/RW_saveContext.ini"}) {
        const std::string text = Dist(file);
        for (const Screen& screen : screens) {
            if (std::string(file).find("RW") != std::string::npos &&
                std::string(screen.section) == "StateInfo2")
                continue;  // the reconfiguration has no account screen
            std::map<std::string, int> saved;
            for (int n = 1; n < 40; ++n) {
                auto id = ProfileValue(text, screen.section, "IdEdit." + std::to_string(n));
                auto property =
                    ProfileValue(text, screen.section, "Properties." + std::to_string(n));
                if (id && property)
                    saved[*property] = std::atoi(id->c_str());
            }
            for (const auto& [property, control] : screen.fields)
                EXPECT_EQ(saved[property], control) << file << " " << property;
        }
    }
}

// ---- What a run chose, and the history of runs

TEST(Results, IsoTimeCarriesTheOffset) {
    const char* previous = getenv("TZ");
    const std::string saved = previous ? previous : "";
    struct Row {
        const char* tz;
        const char* stamp;
    } rows[] = {
        {"UTC0", "1970-01-02T00:00:00+00:00"},
        {"IST-5:30", "1970-01-02T05:30:00+05:30"},
        {"EST5", "1970-01-01T19:00:00-05:00"},
    };
    for (const Row& r : rows) {
        setenv("TZ", r.tz, 1);
        tzset();
        EXPECT_EQ(IsoTime(86400), r.stamp) << r.tz;
    }
    if (previous)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(Results, ChoicesReadBackWholeAndMergeOverEarlierRuns) {
    const std::vector<Choice> run = {{"RaisonSociale", "Café\nÖdön 100%"},
                                     {"proxy_host", ""},
                                     {"Adresse", "a=b; c"},
                                     {"Ville", " Liège "}};
    const std::string text = ChoicesFile(run);
    EXPECT_EQ(text.find("Café\n"), std::string::npos);  // a newline stays in its line
    EXPECT_NE(text.find("RaisonSociale=Café%0AÖdön 100%25\n"), std::string::npos) << text;
    EXPECT_EQ(ParseChoices(text), run);
    // The reconfiguration's choices over the installation's: its place kept, new keys after.
    const std::vector<Choice> merged =
        MergeChoices({{"installation_type", "2"}, {"country", "GB"}, {"language", "en_GB"}},
                     {{"language", "fr_BE"}, {"country", "BE"}, {"proxy_host", "p"}});
    EXPECT_EQ(merged, (std::vector<Choice>{{"installation_type", "2"},
                                           {"country", "BE"},
                                           {"language", "fr_BE"},
                                           {"proxy_host", "p"}}));
    EXPECT_EQ(ParseChoices("#c\na=1\n=x\nnoequals\na=2\r\n b = 3 \n"),
              (std::vector<Choice>{{"a", "2"}, {"b ", " 3"}}));
    std::string many;
    for (size_t i = 0; i < kChoicesMax + 50; ++i)
        many += "k" + std::to_string(i) + "=v\n";
    EXPECT_EQ(ParseChoices(many).size(), kChoicesMax);
}

TEST(Results, TheSummaryKeepsEveryRunUpToItsBound) {
    const std::string first = "[2025-01-01T10:00:00+01:00 installation]\nwrote a 0644\n";
    const std::string second = "[2025-02-01T10:00:00+01:00 reconfiguration]\nwrote b 0644\n";
    const std::string one = AppendSummary("", first);
    EXPECT_EQ(one.rfind("# Written by Quilvane Setup.\n", 0), 0u) << one;
    EXPECT_NE(one.find("The last 50 runs are kept."), std::string::npos);
    const std::string two = AppendSummary(one, second);
    EXPECT_NE(two.find(first + second), std::string::npos) << two;
    EXPECT_EQ(AppendSummary(two, ""), two);  // read back, written the same
    EXPECT_EQ(two.find("# Written by Quilvane Setup.", 1), std::string::npos);

    // A summary of before the history keeps its lines in a section of their own.
    const std::string old = "# Written by Quilvane Setup.\nwrote etc/default/keyboard 0644\r\n";
    EXPECT_NE(
        AppendSummary(old, first).find("[undated run]\nwrote etc/default/keyboard 0644\n" + first),
        std::string::npos);
    // The end of a longer file: its first lines are a part of a section, dropped.
    EXPECT_EQ(AppendSummary("ote x 0644\n" + second, first, true).find("ote x"), std::string::npos);

    // Only the newest keep sections stay, the new one last.
    std::string text;
    for (int i = 0; i < 60; ++i)
        text = AppendSummary(text, "[run " + std::to_string(i) + "]\nwrote x 0644\n");
    size_t sections = 0;
    for (size_t at = text.find("\n["); at != std::string::npos; at = text.find("\n[", at + 1))
        ++sections;
    EXPECT_EQ(sections, kSummaryRuns);
    EXPECT_EQ(text.find("[run 9]\n"), std::string::npos);
    EXPECT_NE(text.find("[run 10]\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\n[run 59]\nwrote x 0644\n")) << text;
    EXPECT_EQ(AppendSummary(text, "[new]\n", false, 1).find("[run"), std::string::npos);
}

TEST(Results, FileTailIsBounded) {
    TempTree tree;
    tree.Write("small", "abc");
    tree.Write("large", std::string(100, 'x') + "end");
    bool cut = true;
    EXPECT_EQ(ReadFileTail(tree.Path("small"), 10, &cut), "abc");
    EXPECT_FALSE(cut);
    EXPECT_EQ(ReadFileTail(tree.Path("large"), 5, &cut), "xxend");
    EXPECT_TRUE(cut);
    EXPECT_FALSE(ReadFileTail(tree.Path("none"), 5, &cut));
    EXPECT_FALSE(ReadFileTail(tree.Root(), 5, &cut));  // a directory
}

// ---- The proxy for every user, its password for those who may read it

TEST(ProxyFiles, TheProfileHoldsNoPasswordAndSourcesTheCredentials) {
    const ProxyEntry secret{"op", "s3cr'et", "proxy.example.net", "3128"};
    const std::string profile = ShellProfileFile(secret);
    EXPECT_EQ(profile.find("s3cr"), std::string::npos) << profile;
    EXPECT_EQ(profile.find("op@"), std::string::npos) << profile;
    EXPECT_NE(profile.find("export http_proxy='http://proxy.example.net:3128/'\n"),
              std::string::npos)
        << profile;
    EXPECT_NE(profile.find("if [ -r /etc/quilvane/proxy-credentials ]; then\n"
                           "    . /etc/quilvane/proxy-credentials\nfi\n"),
              std::string::npos)
        << profile;
    const std::string credentials = ShellCredentialsFile(secret);
    EXPECT_NE(credentials.find("export http_proxy='http://op:s3cr%27et@proxy.example.net:3128/'"),
              std::string::npos)
        << credentials;
    // Without a password there is nothing to source; a user alone is no secret.
    const std::string open = ShellProfileFile({"op", "", "proxy.example.net", "3128"});
    EXPECT_EQ(open.find("proxy-credentials"), std::string::npos);
    EXPECT_NE(open.find("http://op@proxy.example.net:3128/"), std::string::npos);
}

// ---- Hostile files

// Rules, choices and summaries are files anyone with the target root may have edited: any bytes
// end in bounded time and memory (here under an address-space cap, in a child).
TEST(HostileInput, RulesChoicesAndSummariesStayBounded) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' shadow memory leaves no room for an address-space cap";
#else
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit cap{512u << 20, 512u << 20};
        setrlimit(RLIMIT_AS, &cap);
        std::string bars(kSummaryReadMax, '|');
        std::string brackets;
        while (brackets.size() < kSummaryReadMax)
            brackets += "[\n";
        const std::string rules = "[GB]\nPostcode=" + bars + "\nPhoneDigits=" + bars + "\n";
        const CountryRule rule = CountryRuleOf(rules, "GB");
        bool ok = !rule.phoneDigits && rule.postcode && rule.postcode->size() <= 1023;
        ok = ok && !MatchesPattern(*rule.postcode, "SW1A 1AA");
        ok = ok && AppendSummary(brackets, "[new]\n").size() < 4 * kSummaryReadMax;
        ok = ok && ParseChoices(brackets + bars + std::string(1000, '=')).size() <= kChoicesMax;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
#endif
}
