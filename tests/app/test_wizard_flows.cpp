// Both flows of the shipped configuration, end to end: the wizard's own start-up, frame and
// automaton (qvkeys) in a copy of the staged tree, driven by key events alone; then what landed
// in the target root and the point-of-sale record, read back through the plug-in.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "base/Text.h"
#include "clients/PointServiceClient.h"
#include "platform/Process.h"
#include "tests/platform/ProcessTestSupport.h"
#include "tests/support/RunProgram.h"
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
        for (const char* program : {QVKEYS_PATH, WIZARD_PATH, NOX_AGENT_PATH, NOX_START_PATH,
                                    SETUP_PLUGIN, MISC_PLUGIN, POINT_PLUGIN})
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
    // Runs the wizard unattended from the bin directory, as ./run does.
    ProgramResult RunAnswers(const std::string& answers, std::vector<std::string> args = {}) {
        args.insert(args.begin(), {"--answers", answers});
        const std::string previous = fs::current_path().string();
        EXPECT_EQ(chdir(tree.Bin().c_str()), 0);
        ProgramResult r = RunProgram(tree.Bin() + "/QuilvaneWizApp", args);
        EXPECT_EQ(chdir(previous.c_str()), 0);
        return r;
    }
    ProgramResult RunAnswersWithin(const std::string& answers, int timeoutMs) {
        const std::string previous = fs::current_path().string();
        EXPECT_EQ(chdir(tree.Bin().c_str()), 0);
        ProgramResult r =
            RunProgram(tree.Bin() + "/QuilvaneWizApp", {"--answers", answers}, timeoutMs);
        EXPECT_EQ(chdir(previous.c_str()), 0);
        return r;
    }
    // Every file of the target root with its contents, and the point-of-sale record. The
    // summary's runs are dated: the dates are left out.
    std::map<std::string, std::string> Results() {
        std::map<std::string, std::string> files;
        const fs::path root = tree.Path("data/target");
        if (fs::exists(root))
            for (const auto& e : fs::recursive_directory_iterator(root))
                if (e.is_regular_file())
                    files[fs::relative(e.path(), root).string()] = std::regex_replace(
                        tree.Read("data/target/" + fs::relative(e.path(), root).string()),
                        std::regex(R"(\n\[\d{4}-[-\d]{5}T[:\d]{8}[+-]\d\d:\d\d )"), "\n[");
        for (const char* field : {"RaisonSociale", "Adresse", "CodePostal", "Ville", "Telephone",
                                  "CodeClient", "Langue", "Pays"})
            files[std::string("record:") + field] = Record(field);
        return files;
    }
    void Fresh() {
        sweeper.Sweep();
        fs::remove_all(tree.Path("data"));
        fs::remove_all(tree.Path("Log"));
        fs::create_directories(tree.Path("Log"));
        fs::create_directories(tree.Path("data"));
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
// second country of the list is taken, and a postcode of that country typed.
std::string Installation(const std::string& languageKeys,
                         const std::string& postcode = "D02 X285") {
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
           // The focus comes back on the wrong port.
           "screen StateConfProxy\nerase\ntype 3128\nkey Tab\ntype opérateur\n"
           "key Tab\ntype s3cr'ét\nkey Return\n"
           "screen StateInfo2\ntype 123456\nkey Tab\ntype SITE7\nkey Tab\ntype passw0rd\n"
           "key Tab\ntype passw0rd\nkey Return\n"
           // Letters and spaces in the postcode reach the field (an Irish one by default).
           "screen StateQvInfoPdv\ntype Café Ödön\nkey Tab\ntype 12 rue des Lilas\nkey Tab\n"
           "type " +
           postcode +
           "\nkey Tab\ntype Liège\nkey Tab 4\ntype 0142000000\nkey Return\n"
           "screen StateSummary\nkey Return\n"
           "screen StateEnd3\nkey Return\n";
}

const std::vector<std::string> kInstallationScreens = {
    "StateLanguage", "StateGuiAskKeyBoard", "StateGuiKeyBoard", "StateGuiKeyBoard",
    "StateGuiKeyBoard", "StateCountryChoice", "StateInstallationTypeQV", "StateChoiceTradeMark",
    "StateChoicePC", "StateConnectRouterPC",
    "StateNetworkCheck",  // while the check runs
    "StateConnectRouterPCVerif", "StateConfProxy", "StateConfProxy", "StateInfo2", "StateQvInfoPdv",
    "StateSummary",
    // a progress screen before each step
    "StateApplying", "StateApplying", "StateApplying", "StateApplying", "StateApplying",
    "StateEnd3"};
// The reconfiguration's three steps of the apply.
const std::vector<std::string> kReconfigurationEnd = {"StateApplying", "StateApplying",
                                                      "StateApplying", "StateEnd3"};

TEST_F(WizardFlows, InstallationInTwoLanguagesConfiguresTheTargetRoot) {
    struct Row {
        const char* name;
        const char* languageKeys;  // from the first language button, which has the focus
        const char* layout;        // proposed from the language, then two to the right
        const char* locale;
        const char* postcode;  // of the country chosen
    } rows[] = {
        // English of the United Kingdom, a fallback entry on English: gb, then fr, be.
        {"EnglishUK", "key Up\n", "XKBLAYOUT=\"be\"", "LANG=en_IE.UTF-8", "D02 X285"},
        // German: de, then ch, ch fr; Austria is the second German country.
        {"German", "key Down\nkey Down\n", "XKBLAYOUT=\"ch\"\nXKBVARIANT=\"fr\"",
         "LANG=de_AT.UTF-8", "1010"},
    };
    for (const Row& row : rows) {
        fs::remove_all(tree.Path("Log"));
        fs::create_directories(tree.Path("Log"));
        EXPECT_EQ(Run(Installation(row.languageKeys, row.postcode)), 0)
            << row.name << Log("1_QV.log");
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
        // Every user's shell gets the proxy; its password only those who may read it.
        EXPECT_NE(Target("etc/quilvane/proxy-credentials").find("http_proxy='" + url + "'"),
                  std::string::npos);
        const std::string profile = Target("etc/profile.d/quilvane-proxy.sh");
        EXPECT_NE(profile.find("http_proxy='http://proxy.example.net:3128/'"), std::string::npos)
            << profile;
        EXPECT_EQ(profile.find("s3cr"), std::string::npos) << profile;
        EXPECT_EQ(Mode(tree.Path("data/target/etc/profile.d/quilvane-proxy.sh")), 0644u);
        for (const char* secret :
             {"etc/apt/apt.conf.d/90quilvane-proxy", "etc/quilvane/proxy-credentials",
              "etc/quilvane/account.conf", "etc/quilvane/proxy.conf"})
            EXPECT_EQ(Mode(tree.Path(std::string("data/target/") + secret)), 0600u) << secret;
        EXPECT_NE(Target("etc/quilvane/setup-summary").find("wrote etc/default/locale"),
                  std::string::npos);

        EXPECT_EQ(Record("RaisonSociale"), "Café Ödön");
        EXPECT_EQ(Record("Ville"), "Liège");
        EXPECT_EQ(Record("CodePostal"), row.postcode);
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
    std::vector<std::string> reconfiguration = {"StateLanguageR", "GeneralInfo", "StateConfProxy"};
    reconfiguration.insert(reconfiguration.end(), kReconfigurationEnd.begin(),
                           kReconfigurationEnd.end());
    EXPECT_EQ(Shown("1_RW.log"), reconfiguration);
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
    EXPECT_EQ(Run(Installation("", "1000")), 0) << Log("1_QV.log");  // French: Belgium
    const std::string log = Log("1_QV.log");
    EXPECT_NE(log.find("[SetupActions]  (ERR) Target root ../data/blocker/target is not writable"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[SetupActions]  (INFO) Configuration not applied"), std::string::npos);
    EXPECT_EQ(log.find("Configuration applied"), std::string::npos);
    EXPECT_FALSE(tree.Exists("data/target"));
}

// The demo answer files give, unattended, what the keys give: the same target root and record.
TEST_F(WizardFlows, AnswerFilesReachTheSameResultsAsTheKeys) {
    Fresh();
    ASSERT_EQ(Run(Installation("key Up\n")), 0) << Log("1_QV.log");
    const auto byKeys = Results();
    Fresh();
    ProgramResult r = RunAnswers("../config/answers_installation.ini");
    EXPECT_EQ(r.status, 0) << r.err << Log("1_QV.log");
    EXPECT_EQ(r.err.find("ERR"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("screen StateQvInfoPdv\nscreen StateSummary\nscreen StateEnd3\n"),
              std::string::npos)
        << r.out;
    // The proxy is right the first time: it comes once.
    std::vector<std::string> screens = kInstallationScreens;
    screens.erase(screens.begin() + 12);
    EXPECT_EQ(Shown("1_QV.log"), screens);
    const std::string log = Log("1_QV.log");
    EXPECT_NE(log.find("[SetupActions]  (INFO) Configuration applied"), std::string::npos);
    EXPECT_EQ(log.find("(ERR)"), std::string::npos);
    EXPECT_EQ(log.find("s3cr"), std::string::npos);
    EXPECT_EQ(log.find("passw0rd"), std::string::npos);
    EXPECT_EQ(Results(), byKeys);
    EXPECT_EQ(Mode(tree.Path("data/target/etc/quilvane/account.conf")), 0600u);

    r = RunAnswers("../config/answers_reconfiguration.ini", {"-reconfig"});
    EXPECT_EQ(r.status, 0) << r.err << Log("1_RW.log");
    std::vector<std::string> reconfiguration = {"StateLanguageR", "GeneralInfo", "StateConfProxy"};
    reconfiguration.insert(reconfiguration.end(), kReconfigurationEnd.begin(),
                           kReconfigurationEnd.end());
    EXPECT_EQ(Shown("1_RW.log"), reconfiguration);
    const std::string apt = Target("etc/apt/apt.conf.d/90quilvane-proxy");
    EXPECT_NE(apt.find("\"http://proxy2.example.net:8080/\""), std::string::npos) << apt;
    EXPECT_EQ(Record("RaisonSociale"), "Café Ödön");
}

// The lines of what the wizard printed that start with ERR.
std::vector<std::string> ErrLines(const std::string& err) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < err.size();) {
        size_t end = err.find('\n', at);
        if (end == std::string::npos)
            end = err.size();
        if (err.compare(at, 4, "ERR ") == 0)
            lines.push_back(err.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Every way an answer file can go wrong on a screen: one ERR line naming the state and the
// control, its own exit code, and nothing applied.
TEST_F(WizardFlows, BadAnswersStopTheRunWithTheirCodeAndNothingApplied) {
    const std::string demo = tree.Read("config/answers_installation.ini");
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = demo;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    struct Row {
        const char* name;
        std::string text;
        int code;
        const char* err;  // the one ERR line
    } rows[] = {
        {"no answer", with("[StateInfo2]", "[StateChoiceBorne]"), 3,
         "ERR state=StateInfo2 control=-: no answer for screen StateInfo2"},
        {"no such control", with("[StateInfo2]\n", "[StateInfo2]\n1999=x\n"), 4,
         "ERR state=StateInfo2 control=1999: screen StateInfo2 has no control 1999"},
        {"no such choice", with("Push=Compact 200", "Push=Mainframe"), 4,
         "ERR state=StateChoicePC control=Push: screen StateChoicePC has no choice button "
         "Mainframe"},
        // Letters never reach a digits-only field (the port) from the keyboard: nor from an
        // answer.
        {"text the field refuses", with("1103=3128", "1103=31x8"), 5,
         "ERR state=StateConfProxy control=1103: the field does not take this text"},
        {"no such item", with("1200=#2", "1200=Atlantis"), 5,
         "ERR state=CountryChoice control=1200: the list has no item Atlantis"},
        {"key leads nowhere", with("Leave=F3", "Leave=F9"), 5,
         "ERR state=StateConnectRouterPCVerif control=Leave: key F9 leads to no button on screen "
         "StateConnectRouterPCVerif"},
        {"refused again and again", with("1103=3128", "1103=70000"), 6,
         "ERR state=StateConfProxy control=-: screen StateConfProxy shown 4 times (at most 3): its "
         "answer is refused or the flow loops"},
        {"loops between screens", with("Leave=Right,Right,Return", "Leave=Right"), 6,
         "ERR state=GuiKeyBoard control=-: screen StateGuiKeyBoard shown 4 times (at most 3): its "
         "answer is refused or the flow loops"},
    };
    for (const Row& row : rows) {
        Fresh();
        tree.Write("config/bad.ini", row.text);
        ProgramResult r = RunAnswers("../config/bad.ini");
        EXPECT_EQ(r.status, row.code) << row.name << r.err;
        EXPECT_EQ(ErrLines(r.err), std::vector<std::string>{row.err}) << row.name << r.err;
        EXPECT_EQ(Log("1_QV.log").find("Configuration applied"), std::string::npos) << row.name;
        EXPECT_FALSE(tree.Exists("data/target")) << row.name;
    }
    // A screen that refuses in place (no country can be saved without a country table) is
    // answered again until the visits run out.
    Fresh();
    const std::string countries = tree.Read("config/KSOCountries.csv");
    tree.Write("config/KSOCountries.csv", "");
    tree.Write("config/bad.ini", with("1200=#2", ""));
    ProgramResult stays = RunAnswers("../config/bad.ini");
    tree.Write("config/KSOCountries.csv", countries);
    EXPECT_EQ(stays.status, 6) << stays.err;
    EXPECT_EQ(ErrLines(stays.err),
              std::vector<std::string>{"ERR state=CountryChoice control=-: screen "
                                       "StateCountryChoice shown 4 times (at most 3): its answer "
                                       "is refused or the flow loops"});
    EXPECT_FALSE(tree.Exists("data/target"));

    // Refused before anything starts: no log at all.
    Fresh();
    ProgramResult r = RunAnswers("../config/missing.ini");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(ErrLines(r.err),
              std::vector<std::string>{
                  "ERR state=- control=-: cannot read the answer file ../config/missing.ini"});
    EXPECT_EQ(Log("1_QV.log"), "");
}

// A record held by another program: the run stops at the country with the real cause, not as
// a screen that kept refusing its answer.
TEST_F(WizardFlows, AnUnattendedRunSaysWhyTheCountryCouldNotBeSaved) {
    Fresh();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(tree.Path("data/LMQPointService.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    ProgramResult r = RunAnswers("../config/answers_installation.ini");
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(r.status, 5) << r.err;
    EXPECT_EQ(ErrLines(r.err), std::vector<std::string>{
                                   "ERR state=CountryChoice control=-: screen StateCountryChoice: "
                                   "the choice could not be saved: the record is locked by "
                                   "another program"});
    EXPECT_NE(Log("1_QV.log")
                  .find("(ERR) Country not saved : the country screen stays (the "
                        "record is locked by another program)"),
              std::string::npos);
    EXPECT_FALSE(tree.Exists("data/target"));
}

// Each file the wizard reads, made a FIFO nobody writes to or a link to an endless device: the
// run ends, within a memory cap, with an ERR line that names the file.
TEST_F(WizardFlows, AFileOfTheTreeThatIsAFifoOrADeviceStopsNothingAndIsNamed) {
    const char* files[] = {
        "config/QV/QV_params.ini",         "config/QV/QV_automate.ini",
        "config/QV/QV_serv.xml",           "config/trad/VEK_Trad.xml",
        "config/KSOCountries.csv",         "config/language.ini",
        "config/country_rules.ini",        "gui/StateLanguage.gui",
        "gui/StateLanguage.config.xml",    "pictures/PCconnectRouter.gif",
        "config/answers_installation.ini", "Log/1_QV.log",
    };
    rlimit previous{};
    getrlimit(RLIMIT_AS, &previous);
    for (const char* file : files) {
        for (const bool fifo : {true, false}) {
            SCOPED_TRACE(std::string(file) + (fifo ? " as a FIFO" : " as /dev/zero"));
            Fresh();
            const std::string path = tree.Path(file);
            const std::string kept = path + ".kept";
            if (fs::exists(path))
                fs::rename(path, kept);
            ASSERT_EQ(fifo ? mkfifo(path.c_str(), 0600) : symlink("/dev/zero", path.c_str()), 0);
#if !defined(__SANITIZE_ADDRESS__)
            rlimit cap = previous;
            cap.rlim_cur = 4ull << 30;  // the wizard's own needs are far under it
            setrlimit(RLIMIT_AS, &cap);
#endif
            ProgramResult r = RunAnswersWithin("../config/answers_installation.ini", 30000);
            setrlimit(RLIMIT_AS, &previous);
            fs::remove(path);
            if (fs::exists(kept))
                fs::rename(kept, path);
            EXPECT_NE(r.status, kTimedOut) << "it hangs";
            EXPECT_GE(r.status, 0) << "ended by a signal: " << r.err.substr(0, 2000);
            const std::string name = fs::path(file).filename().string();
            const std::string said = r.err + Log("1_QV.log");
            bool named = false;
            // A log that cannot be opened is told on stderr, in its own words.
            for (const std::string& line : Lines(said))
                named = named ||
                        ((line.find("ERR") != std::string::npos ||
                          line.find("Unable to open Log file for writing") != std::string::npos) &&
                         line.find(name) != std::string::npos);
            EXPECT_TRUE(named) << "no ERR line names " << name << "; exit " << r.status << "\n"
                               << r.err.substr(0, 2000);
        }
    }
}

// An operator's run recorded replays, unattended, to the same results; the passwords are in the
// recording only when asked for.
TEST_F(WizardFlows, ARecordedRunReplaysToTheSameResults) {
    Fresh();
    ASSERT_EQ(
        Run(Installation("key Up\n"), {"--record", tree.Path("recorded.ini"), "--record-secrets"}),
        0)
        << Log("1_QV.log");
    const auto byKeys = Results();
    const std::string recorded = tree.Read("recorded.ini");
    EXPECT_NE(recorded.find("\n1101=s3cr'ét\n"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("\n1100=Café Ödön\n"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("\nLeave=Right,Right,Return\n"), std::string::npos) << recorded;
    EXPECT_EQ(Mode(tree.Path("recorded.ini")), 0600u);

    Fresh();
    ProgramResult r = RunAnswers(tree.Path("recorded.ini"), {"--record", tree.Path("plain.ini")});
    EXPECT_EQ(r.status, 0) << r.err << recorded;
    EXPECT_EQ(Results(), byKeys);
    const std::string plain = tree.Read("plain.ini");
    EXPECT_EQ(plain.find("s3cr"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("passw0rd"), std::string::npos) << plain;
    EXPECT_NE(plain.find("\n1101=\n"), std::string::npos) << plain;
    EXPECT_NE(plain.find("\n1100=Café Ödön\n"), std::string::npos) << plain;
}

// ---- A run killed half-way

constexpr const char kJournal[] = "data/QV_run.journal";

// Runs the installation's keys up to the account screen and kills the wizard there with
// SIGKILL, as a crash or a power cut would end it; the keys that finish the run from there.
std::string KillAtTheAccount(TempTree& tree, platform::ChildProcess& p) {
    const std::string all = Installation("key Up\n");
    const std::string marker = "screen StateInfo2\n";
    const size_t at = all.find(marker);
    tree.Write("keys.txt", all.substr(0, at + marker.size()));
    EXPECT_EQ(
        p.Start({tree.Bin() + "/qvkeys", "--timeout", "10000", tree.Path("keys.txt")}, tree.Bin()),
        0);
    // The screen is up once the journal has entered its state.
    EXPECT_TRUE(WaitFor(
        [&] {
            return tree.Exists(kJournal) && tree.Exists("Log/1_QV.log") &&
                   tree.Read(kJournal).find("\nstates 19 ") != std::string::npos &&
                   tree.Read("Log/1_QV.log").find("Screen shown : StateInfo2") != std::string::npos;
        },
        kRunMs));
    kill(p.Pid(), SIGKILL);
    EXPECT_TRUE(p.Wait(10000));
    return marker + all.substr(at + marker.size());
}

TEST_F(WizardFlows, AKilledRunResumesAtItsScreenWithWhatWasEnteredAndEndsWithoutAJournal) {
    Fresh();
    ASSERT_EQ(Run(Installation("key Up\n")), 0) << Log("1_QV.log");
    const auto uninterrupted = Results();
    EXPECT_FALSE(tree.Exists(kJournal));

    Fresh();
    platform::ChildProcess killed;
    const std::string rest = KillAtTheAccount(tree, killed);
    EXPECT_EQ(Mode(tree.Path(kJournal)), 0600u);
    // The rest of the keys only: the run starts again at the account screen.
    EXPECT_EQ(Run(rest), 0) << Log("1_QV.log");
    const std::string log = Log("1_QV.log");
    EXPECT_NE(log.find("[CAutomate]  (INFO) Run resumed at state 19 (ShowAccount) from the journal "
                       "../data/QV_run.journal of "),
              std::string::npos)
        << log;
    // What was entered before the kill (the language, the keyboard, the country, the proxy)
    // reached the target as if nothing had happened.
    EXPECT_EQ(Results(), uninterrupted);
    EXPECT_FALSE(tree.Exists(kJournal));
    EXPECT_FALSE(tree.Exists(std::string(kJournal) + ".rejected"));
    EXPECT_EQ(log.find("(ERR)"), std::string::npos);
    EXPECT_EQ(log.find("s3cr"), std::string::npos) << "a password reached the log";
}

TEST_F(WizardFlows, AnUnattendedRunRemovesAJournalLeftBehindAndStartsAtTheBeginning) {
    Fresh();
    platform::ChildProcess killed;
    KillAtTheAccount(tree, killed);
    ASSERT_TRUE(tree.Exists(kJournal));
    ProgramResult r = RunAnswers("../config/answers_installation.ini");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(tree.Exists(kJournal));
    const std::string log = Log("1_QV.log");
    EXPECT_NE(log.find("(INFO) Journal ../data/QV_run.journal removed : an unattended run "
                       "replays its answers from the start"),
              std::string::npos);
    EXPECT_EQ(log.find("Run resumed"), std::string::npos);
}

// Shops of the United Kingdom (a PC, through a proxy) and of the Netherlands (a kiosk, no proxy)
// install unattended with their own postcodes and phone numbers; the results hold every choice,
// and a reconfiguration adds its run to the summary's history.
TEST_F(WizardFlows, ShopsOfTheirCountriesInstallUnattendedWithTheirOwnPostcodes) {
    struct Row {
        const char* answers;
        const char* country;
        const char* postcode;
        const char* phone;
        std::vector<std::string> choices;
    } rows[] = {
        {"../config/answers_installation_gb.ini",
         "GB",
         "SW1A 1AA",
         "+44 20 7946 0000",
         {"language=en_GB", "keyboard=English (UK)", "country=GB", "installation_type=1", "brand=2",
          "pc_model_type=PC", "proxy_host=proxy.example.co.uk", "proxy_user=till1",
          "customer=204060", "CodePostal=SW1A 1AA", "Telephone=+44 20 7946 0000",
          "Fax=+44 20 7946 0001", "Email=shop@example.co.uk"}},
        {"../config/answers_installation_nl.ini",
         "NL",
         "1012 AB",
         "+31 20 123 4567",
         {"language=nl_NL", "keyboard=Dutch", "country=NL", "installation_type=2", "brand=3",
          "pc_model_type=BORNE", "kiosk_model=standard", "proxy_host=", "CodePostal=1012 AB",
          "Telephone=+31 20 123 4567"}},
    };
    for (const Row& row : rows) {
        Fresh();
        ProgramResult r = RunAnswers(row.answers);
        ASSERT_EQ(r.status, 0) << row.answers << r.err << Log("1_QV.log");
        EXPECT_EQ(ErrLines(r.err), std::vector<std::string>{}) << r.err;
        EXPECT_EQ(Log("1_QV.log").find("(ERR)"), std::string::npos) << Log("1_QV.log");
        EXPECT_EQ(Record("CodePostal"), row.postcode);
        EXPECT_EQ(Record("Telephone"), row.phone);
        EXPECT_EQ(Record("Pays"), row.country);
        const std::string choices = Target("etc/quilvane/choices.conf");
        const std::string summary = Target("etc/quilvane/setup-summary");
        for (const std::string& c : row.choices) {
            EXPECT_NE(choices.find("\n" + c + "\n"), std::string::npos) << c << "\n" << choices;
            EXPECT_NE(summary.find("\nchoice " + c + "\n"), std::string::npos) << c << summary;
        }
        for (const char* secret : {"t1ll-pr0xy", "c0rner-sh0p", "bakk3rij"}) {
            EXPECT_EQ(choices.find(secret), std::string::npos) << secret;
            EXPECT_EQ(summary.find(secret), std::string::npos) << secret;
        }
    }
    // The Dutch shop reconfigured: a proxy now; the installation's section stays as it was.
    const std::string installed = Target("etc/quilvane/setup-summary");
    ProgramResult r = RunAnswers("../config/answers_reconfiguration.ini", {"-reconfig"});
    ASSERT_EQ(r.status, 0) << r.err << Log("1_RW.log");
    const std::string summary = Target("etc/quilvane/setup-summary");
    EXPECT_EQ(summary.rfind(installed, 0), 0u) << summary;
    const std::string added = summary.substr(installed.size());
    EXPECT_TRUE(std::regex_search(
        added, std::regex(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d reconfiguration\]\n)")))
        << added;
    EXPECT_NE(added.find("\nchoice proxy_host=proxy2.example.net\n"), std::string::npos) << added;
    EXPECT_NE(added.find("\nchoice CodePostal=1012 AB\n"), std::string::npos) << added;
    const std::string choices = Target("etc/quilvane/choices.conf");
    EXPECT_NE(choices.find("\npc_model_type=BORNE\n"), std::string::npos) << choices;
    EXPECT_NE(choices.find("\nproxy_host=proxy2.example.net\n"), std::string::npos) << choices;
}

}  // namespace
