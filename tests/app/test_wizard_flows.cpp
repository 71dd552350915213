// Both flows of the shipped configuration, end to end: the wizard's own start-up, frame and
// automaton (qvkeys) in a copy of the staged tree, driven by key events alone; then what landed
// in the target root and the point-of-sale record, read back through the plug-in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/Text.h"
#include "platform/Process.h"
#include "services/PointServiceClient.h"
#include "tests/platform/ProcessTestSupport.h"
#include "tests/support/TempTree.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRunMs = 60000;

unsigned Mode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class WizardFlows : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* dir : {"config", "gui", "pictures"})
            fs::copy(std::string(STAGE_DIR) + "/" + dir, tree.Path(dir),
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        for (const char* program :
             {QVKEYS_PATH, NOX_AGENT_PATH, NOX_START_PATH, SETUP_PLUGIN, MISC_PLUGIN, POINT_PLUGIN})
            CopyProgram(program, tree.Bin(), fs::path(program).filename().string());
        // The network check fails at once here (nothing listens on port 1): the check screen
        // comes up and F3 goes on without the network.
        tree.Write("config/noxMiscPlugin.ini", "[TestInternet]\nURL.1=127.0.0.1:1\nTimeout=500\n");
        setenv("QV_DESKTOP_DIR", tree.Path("desktop").c_str(), 1);
        fs::create_directories(tree.Path("desktop"));
    }
    void TearDown() override {
        sweeper.Sweep();
        unsetenv("QV_DESKTOP_DIR");
    }

    // Runs the key script; returns qvkeys' exit code.
    int Run(const std::string& script, std::vector<std::string> args = {}) {
        tree.Write("keys.txt", script);
        args.insert(args.begin(),
                    {tree.Bin() + "/qvkeys", "--timeout", "10000", tree.Path("keys.txt")});
        platform::ChildProcess p;
        EXPECT_EQ(p.Start(args, tree.Bin()), 0);
        if (!p.Wait(kRunMs))
            return -1000;
        return p.ExitCode();
    }
    std::string Log(const char* name) {
        return tree.Exists(std::string("Log/") + name) ? tree.Read(std::string("Log/") + name) : "";
    }
    std::string Target(const std::string& relative) {
        return tree.Exists("data/target/" + relative) ? tree.Read("data/target/" + relative) : "";
    }
    std::string Record(const char* field) {
        PointServiceClient client;
        client.SetLibraryPath(Widen(tree.Bin() + "/LMQPointServicePluginu.so"));
        std::wstring value;
        EXPECT_EQ(client.ReadDataPoint(field, value), 0) << field;
        return Narrow(value);
    }
    // Screen names shown, in order; the empty first view of the start-up left out.
    std::vector<std::string> Shown(const char* log) {
        std::vector<std::string> names;
        const std::string text = Log(log), marker = "Screen shown : ";
        for (size_t at = text.find(marker); at != std::string::npos;
             at = text.find(marker, at + 1)) {
            size_t from = at + marker.size();
            std::string name = text.substr(from, text.find('\r', from) - from);
            if (name != "Initialisation")
                names.push_back(name);
        }
        return names;
    }

    TempTree tree;
    ProcessSweeper sweeper{tree.Root()};
};

// From the language screen to the proxy: the steps both installations share once the language
// is chosen. The keyboard is chosen by paging twice to the right from the proposed layout; the
// second country of the list is taken.
std::string Installation(const std::string& languageKeys) {
    return "screen StateLanguage\n" + languageKeys +
           "key Return\n"
           "screen StateGuiAskKeyBoard\nkey Down\nkey Return\n"
           "screen StateGuiKeyBoard\nkey Right\nscreen StateGuiKeyBoard\nkey Right\n"
           "screen StateGuiKeyBoard\nkey Return\n"
           "screen StateCountryChoice\nkey Down\nkey Return\n"
           "screen StateInstallationTypeQV\nkey Down\nkey Return\n"
           "screen StateChoiceTradeMark\nkey Return\n"
           "screen StateChoicePC\nkey Return\n"
           "screen StateConnectRouterPC\nkey Return\n"
           "screen StateConnectRouterPCVerif\nkey F3\n"
           // A port out of range comes back in red with the entries kept; corrected.
           "screen StateConfProxy\ntype proxy.example.net\nkey Tab\ntype 70000\nkey Return\n"
           "screen StateConfProxy\nkey Tab\nerase\ntype 3128\nkey Tab\ntype opérateur\n"
           "key Tab\ntype s3cr'ét\nkey Return\n"
           "screen StateInfo2\ntype 123456\nkey Tab\ntype SITE7\nkey Tab\ntype passw0rd\n"
           "key Tab\ntype passw0rd\nkey Return\n"
           // Letters in the postcode never reach the field.
           "screen StateQvInfoPdv\ntype Café Ödön\nkey Tab\ntype 12 rue des Lilas\nkey Tab\n"
           "type 75x011\nkey Tab\ntype Liège\nkey Tab 4\ntype 0142000000\nkey Return\n"
           "screen StateEnd3\nkey Return\n";
}

const std::vector<std::string> kInstallationScreens = {"StateLanguage",
                                                       "StateGuiAskKeyBoard",
                                                       "StateGuiKeyBoard",
                                                       "StateGuiKeyBoard",
                                                       "StateGuiKeyBoard",
                                                       "StateCountryChoice",
                                                       "StateInstallationTypeQV",
                                                       "StateChoiceTradeMark",
                                                       "StateChoicePC",
                                                       "StateConnectRouterPC",
                                                       "StateConnectRouterPCVerif",
                                                       "StateConfProxy",
                                                       "StateConfProxy",
                                                       "StateInfo2",
                                                       "StateQvInfoPdv",
                                                       "StateEnd3"};

TEST_F(WizardFlows, InstallationInTwoLanguagesConfiguresTheTargetRoot) {
    struct Row {
        const char* name;
        const char* languageKeys;  // from the first language button, which has the focus
        const char* layout;        // proposed from the language, then two to the right
        const char* locale;
    } rows[] = {
        // English of the United Kingdom, a fallback entry on English: gb, then fr, be.
        {"EnglishUK", "key Up\n", "XKBLAYOUT=\"be\"", "LANG=en_IE.UTF-8"},
        // German: de, then ch, ch fr; Austria is the second German country.
        {"German", "key Down\nkey Down\n", "XKBLAYOUT=\"ch\"\nXKBVARIANT=\"fr\"",
         "LANG=de_AT.UTF-8"},
    };
    for (const Row& row : rows) {
        fs::remove_all(tree.Path("Log"));
        fs::create_directories(tree.Path("Log"));
        EXPECT_EQ(Run(Installation(row.languageKeys)), 0) << row.name << Log("1_QV.log");
        EXPECT_EQ(Shown("1_QV.log"), kInstallationScreens) << row.name;
        const std::string log = Log("1_QV.log");
        EXPECT_NE(log.find("[SetupActions]  (INFO) Proxy entries refused"), std::string::npos);
        EXPECT_NE(log.find("[SetupActions]  (INFO) Configuration applied"), std::string::npos);
        EXPECT_EQ(log.find("(ERR)"), std::string::npos) << row.name;
        // No password reaches the log.
        EXPECT_EQ(log.find("s3cr"), std::string::npos);
        EXPECT_EQ(log.find("passw0rd"), std::string::npos);

        EXPECT_NE(Target("etc/default/keyboard").find(row.layout), std::string::npos) << row.name;
        EXPECT_EQ(Target("etc/default/locale").substr(0, 16), row.locale) << row.name;
        const std::string url = "http://op%C3%A9rateur:s3cr%27%C3%A9t@proxy.example.net:3128/";
        EXPECT_NE(Target("etc/apt/apt.conf.d/90quilvane-proxy").find("\"" + url + "\""),
                  std::string::npos);
        EXPECT_NE(Target("etc/profile.d/quilvane-proxy.sh").find("http_proxy='" + url + "'"),
                  std::string::npos);
        for (const char* secret :
             {"etc/apt/apt.conf.d/90quilvane-proxy", "etc/profile.d/quilvane-proxy.sh",
              "etc/quilvane/account.conf", "etc/quilvane/proxy.conf"})
            EXPECT_EQ(Mode(tree.Path(std::string("data/target/") + secret)), 0600u) << secret;
        EXPECT_NE(Target("etc/quilvane/setup-summary").find("wrote etc/default/locale"),
                  std::string::npos);

        EXPECT_EQ(Record("RaisonSociale"), "Café Ödön");
        EXPECT_EQ(Record("Ville"), "Liège");
        EXPECT_EQ(Record("CodePostal"), "75011");
        EXPECT_EQ(Record("Telephone"), "0142000000");
        EXPECT_EQ(Record("CodeClient"), "123456");
    }
    EXPECT_EQ(Record("Langue") + Record("Pays"), "deAT");
}

TEST_F(WizardFlows, ReconfigurationShowsTheStoredValuesAndChangesTheProxy) {
    ASSERT_EQ(Run(Installation("key Up\n")), 0) << Log("1_QV.log");
    const std::string script =
        "screen StateLanguageR\nkey Return\n"
        "screen GeneralInfo\nkey F3\n"
        "screen StateConfProxy\nerase\ntype proxy2.example.net\nkey Tab\nerase\ntype 8080\n"
        "key Tab\nerase\nkey Tab\nerase\nkey Return\n"
        "screen StateEnd3\nkey Return\n";
    EXPECT_EQ(Run(script, {"-reconfig"}), 0) << Log("1_RW.log");
    EXPECT_EQ(Shown("1_RW.log"), (std::vector<std::string>{"StateLanguageR", "GeneralInfo",
                                                           "StateConfProxy", "StateEnd3"}));
    const std::string log = Log("1_RW.log");
    // The proxy screen came filled with what the installation stored; the password masked.
    EXPECT_NE(log.find("Update widget [1102] with [proxy.example.net]"), std::string::npos);
    EXPECT_NE(log.find("Update widget [1103] with [3128]"), std::string::npos);
    EXPECT_NE(log.find("Update widget [1101] with [*******]"), std::string::npos);
    EXPECT_EQ(log.find("(ERR)"), std::string::npos) << log;

    // No user any more: the proxy files hold no secret and are readable again.
    const std::string apt = Target("etc/apt/apt.conf.d/90quilvane-proxy");
    EXPECT_NE(apt.find("\"http://proxy2.example.net:8080/\""), std::string::npos) << apt;
    EXPECT_EQ(Mode(tree.Path("data/target/etc/apt/apt.conf.d/90quilvane-proxy")), 0644u);
    EXPECT_EQ(Target("etc/default/locale").substr(0, 16), "LANG=en_IE.UTF-8");
    EXPECT_EQ(Record("RaisonSociale"), "Café Ödön");
    EXPECT_EQ(Record("Langue") + Record("Pays"), "enIE");
}

TEST_F(WizardFlows, ATargetRootThatCannotBeWrittenIsReportedNotApplied) {
    tree.Write("data/blocker", "a file where the target root should be");
    for (const char* params : {"config/QV/QV_params.ini"}) {
        std::string text = tree.Read(params);
        text.replace(text.find("..\\data\\target"), 14, "..\\data\\blocker\\target");
        tree.Write(params, text);
    }
    EXPECT_EQ(Run(Installation("")), 0) << Log("1_QV.log");
    const std::string log = Log("1_QV.log");
    EXPECT_NE(log.find("[SetupActions]  (ERR) Target root ../data/blocker/target is not writable"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[SetupActions]  (INFO) Configuration not applied"), std::string::npos);
    EXPECT_EQ(log.find("Configuration applied"), std::string::npos);
    EXPECT_FALSE(tree.Exists("data/target"));
}

}  // namespace
