#pragma once
// What the setup actions decide without a context: the checks of what the operator typed, the
// texts of the files written into the target root, the keyboard table and the atomic write.
// Plain C++ over the C library only, like the rest of the plug-in: it links nothing of the host.
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace setup {

// ---- Checks of entries (UTF-8 text as typed)

// A host name or an IPv4 address: letters, digits, '.', '-', at most 253 bytes, labels of 1 to
// 63 bytes that neither begin nor end with '-'.
bool ValidHost(std::string_view host);
// 1 to 65535, digits only.
bool ValidPort(std::string_view port);
// Printable text without control characters, at most maxBytes bytes.
bool ValidFreeText(std::string_view text, size_t maxBytes);
// Digits only, minDigits to maxDigits of them.
bool ValidDigits(std::string_view text, size_t minDigits, size_t maxDigits);
// Empty, or one '@' with text on both sides and a '.' in the domain, no blanks.
bool ValidEmail(std::string_view text);

// The proxy screen: user, password, host, port. Which fields are wrong, in that order.
struct ProxyEntry {
    std::string user, password, host, port;
};
struct ProxyCheck {
    bool user = false, password = false, host = false, port = false;
    bool Ok() const { return !user && !password && !host && !port; }
};
// No host means no proxy, and then nothing else may be given.
ProxyCheck CheckProxy(const ProxyEntry& proxy);

// ---- Countries' own rules (config/country_rules.ini: one section per country code as in
// CodePays, "Postcode" a pattern, "PhoneDigits" MIN-MAX)

// Postcode patterns: '9' a digit, 'A' a letter, '?' a letter or a digit, any other character
// stands for itself (letters without regard to case); '|' separates alternatives, blanks around
// it are left out. The text matches when it matches one alternative whole. Time is linear in the
// pattern whatever the file holds: no alternative backtracks.
bool MatchesPattern(std::string_view pattern, std::string_view text);
// An optional leading '+', then digits with single spaces between them, minDigits to maxDigits
// digits.
bool ValidPhone(std::string_view text, size_t minDigits, size_t maxDigits);

struct CountryRule {
    std::optional<std::string> postcode;                   // none: any postcode
    std::optional<std::pair<size_t, size_t>> phoneDigits;  // none: any phone number
};
inline constexpr size_t kPhoneDigitsMax = 20;
// The rule of a country (two ASCII letters) in the text of the rules file. A country the file
// does not name, an empty value or one that cannot be read gives no rule for that field; the
// last two are said in problem.
CountryRule CountryRuleOf(std::string_view rulesText, std::string_view country,
                          std::string* problem = nullptr);

// One field of a form: its text, whether it must be given, and its kind.
enum class FieldKind { Text, Digits, Postcode, Email, Phone };
struct FieldRule {
    const char* property;
    bool mandatory;
    FieldKind kind;
    size_t maxBytes;
};
// True when the value fits its rule; postcodes and phone numbers by the country's rule, any
// text where it has none. Values the service plug-ins' text form cannot carry (holding "@@@" or
// ending in '@') never fit.
bool FieldValid(const FieldRule& rule, std::string_view value, const CountryRule& country = {});

// ---- Why an entry is refused

// Translation IDs (trad/VEK_Trad.xml, id0300 to id0349) of the lines that say what is wrong.
namespace reason {
inline constexpr char kProxyHost[] = "id0300";
inline constexpr char kProxyPort[] = "id0301";
inline constexpr char kProxyUser[] = "id0302";
inline constexpr char kProxyPassword[] = "id0303";
inline constexpr char kProxyPasswordWithoutUser[] = "id0304";
inline constexpr char kProxyWithoutHost[] = "id0305";
inline constexpr char kCustomer[] = "id0310";
inline constexpr char kSite[] = "id0311";
inline constexpr char kAccountPassword[] = "id0312";
inline constexpr char kConfirmation[] = "id0313";
inline constexpr char kCompany[] = "id0320";
inline constexpr char kAddress[] = "id0321";
inline constexpr char kPostcodeMissing[] = "id0322";
inline constexpr char kPostcode[] = "id0323";
inline constexpr char kCity[] = "id0324";
inline constexpr char kPoBox[] = "id0325";
inline constexpr char kPrefix[] = "id0326";
inline constexpr char kContact[] = "id0327";
inline constexpr char kPhoneMissing[] = "id0328";
inline constexpr char kPhone[] = "id0329";
inline constexpr char kFax[] = "id0330";
inline constexpr char kEmail[] = "id0331";
inline constexpr char kContactId[] = "id0332";
inline constexpr char kContactPhone[] = "id0333";
}  // namespace reason

// The first wrong entry of a screen, in the screen's order: its edit control and the reason's
// translation ID. control 0 and no reason when every entry is right.
struct Refusal {
    int control = 0;
    std::string reason;
};

// The proxy screen's edit controls (QV_saveContext.ini and RW_saveContext.ini), host first.
inline constexpr int kProxyHostEdit = 1102;
inline constexpr int kProxyPortEdit = 1103;
inline constexpr int kProxyUserEdit = 1100;
inline constexpr int kProxyPasswordEdit = 1101;

// The account screen: customer number, site code, password and its confirmation.
struct AccountEntry {
    std::string customer, site, password, confirmation;
};
struct AccountCheck {
    bool customer = false, site = false, password = false, confirmation = false;
    bool Ok() const { return !customer && !site && !password && !confirmation; }
};
AccountCheck CheckAccount(const AccountEntry& account);
inline constexpr int kCustomerEdit = 1100;
inline constexpr int kSiteEdit = 1101;
inline constexpr int kAccountPasswordEdit = 1102;
inline constexpr int kConfirmationEdit = 1103;

Refusal ProxyRefusal(const ProxyEntry& proxy, const ProxyCheck& check);
Refusal AccountRefusal(const AccountCheck& check);

// A field of the point-of-sale screen: its rule, the occurrence of PdvInvalidData that marks
// it, its edit control and the reasons when it is missing or wrong.
struct FormField {
    FieldRule rule;
    int flag;
    int control;
    const char* missing;
    const char* wrong;
};
// In the screen's order.
std::span<const FormField> PointOfSaleForm();
// The reason for a value that does not fit f.
inline const char* FieldReason(const FormField& f, std::string_view value) {
    return value.empty() ? f.missing : f.wrong;
}

// ---- Files of the target root

// "http://user:password@host:port/" with user and password percent-encoded; no user part
// when user is empty.
std::string ProxyUrl(const ProxyEntry& proxy);
// Shell profile lines exporting the proxy (values single-quoted).
std::string ShellProxyFile(const ProxyEntry& proxy);
// Where the workstation keeps the proxy with its password, for the shell.
inline constexpr char kProxyCredentials[] = "etc/quilvane/proxy-credentials";
// The shell profile every user reads: the proxy without its password, then, when there is a
// password, the credentials file sourced by those who may read it.
std::string ShellProfileFile(const ProxyEntry& proxy);
// The credentials file: the proxy with its password, sourced by the shell profile.
std::string ShellCredentialsFile(const ProxyEntry& proxy);
// APT configuration lines for the proxy.
std::string AptProxyFile(const ProxyEntry& proxy);
// The plug-in's own record of the proxy, read back by the reconfiguration ("key=value" lines,
// values percent-encoded).
std::string ProxyRecordFile(const ProxyEntry& proxy);
std::optional<ProxyEntry> ParseProxyRecord(std::string_view text);

// The keyboard layouts the keyboard screen pages through, numbered 1 to 24.
struct KeyboardLayout {
    const char* layout;   // XKB layout
    const char* variant;  // XKB variant, may be empty
    const char* name;     // shown in the log and on the picture
};
inline constexpr int kKeyboardCount = 24;
// Layout n (1 .. 24); layout 1 for any other n.
const KeyboardLayout& Keyboard(int n);
// The layout that suits a language tag such as "fr_BE" (language, then country), 1 when none.
int KeyboardForTag(std::string_view tag);
// The text of etc/default/keyboard.
std::string KeyboardFile(int n);
// "LANG=<language>_<COUNTRY>.UTF-8" and its companion line; nullopt when either code is not
// two ASCII letters.
std::optional<std::string> LocaleFile(std::string_view language, std::string_view country);

// ---- What a run chose, and the history of runs

// ISO 8601 local time with its offset from UTC: "2025-03-04T10:22:03+01:00".
std::string IsoTime(std::time_t when);

struct Choice {
    std::string key, value;
    bool operator==(const Choice&) const = default;
};
// '%', control characters and a final blank as %XX, so a value keeps to its line and reads
// back whole.
std::string EncodeChoiceValue(std::string_view value);
// etc/quilvane/choices.conf: a comment, then "key=value" lines.
std::string ChoicesFile(const std::vector<Choice>& choices);
// The "key=value" lines of text, values decoded; other lines are skipped, a repeated key keeps
// its last value, keys past the first kChoicesMax are dropped.
inline constexpr size_t kChoicesMax = 200;
std::vector<Choice> ParseChoices(std::string_view text);
// The earlier choices with the run's on top: earlier keys keep their place, new ones follow.
std::vector<Choice> MergeChoices(std::vector<Choice> earlier, const std::vector<Choice>& run);

// The setup summary keeps one section per run, "[<IsoTime> <mode>]" then its lines, oldest
// first, at most kSummaryRuns of them; of an earlier summary at most kSummaryReadMax bytes, its
// end, are read.
inline constexpr size_t kSummaryRuns = 50;
inline constexpr size_t kSummaryReadMax = 1 << 20;
// The summary with the run's section (its header line included) added at its end, the oldest
// sections dropped past keep. Lines of earlier text outside any section (a summary written
// before runs were dated) become a section of their own; when previousCut, the earlier text is
// the end of a longer file and what precedes its first section is dropped instead.
std::string AppendSummary(std::string_view previous, std::string_view run, bool previousCut = false,
                          size_t keep = kSummaryRuns);

// ---- Writing
// As elsewhere in the code base: false on failure, with what went wrong in error when given.

// Writes text to path through a temporary file in the same directory that is synced and
// renamed over it, so the path holds the old text or the new one, never half of either.
// Creates missing parent directories (0755). mode applies to the new file, and group, when not
// negative, is its group. The directory is synced after the rename unless the caller syncs it
// itself later (syncDirectory false).
bool WriteFileAtomically(const std::string& path, std::string_view text, unsigned mode,
                         std::string* error = nullptr, long group = -1, bool syncDirectory = true);
// Syncs a directory, so the names created, renamed or removed in it last.
bool SyncDirectory(const std::string& dir);
// Removes path when it exists; a path that does not exist is no failure.
bool RemoveFile(const std::string& path, std::string* error = nullptr);

// ---- Text

// Windows-style relative path to a native one (backslashes to '/').
std::string NativePath(std::string_view path);
// A value of a profile file's bytes, read as the host reads profiles: section and key names
// without regard to case, first matching section and key win (a repeated section adds nothing),
// blanks trimmed, matching quotes removed, ';' comments, CRLF or LF, UTF-8 with or without BOM
// or UTF-16LE with BOM, values cut at 1023 characters. UTF-8; nullopt when missing.
std::optional<std::string> ProfileValue(std::string_view bytes, std::string_view section,
                                        std::string_view key);
// The largest file ReadWholeFile reads.
inline constexpr size_t kMaxReadBytes = 4 * 1024 * 1024;
// The bytes of the regular file (a FIFO or a device is refused at once); nullopt when it cannot
// be read or holds more than kMaxReadBytes.
std::optional<std::string> ReadWholeFile(const std::string& path);
// The last maxBytes bytes of the file at most; cut tells whether it held more. nullopt when it
// cannot be read.
std::optional<std::string> ReadFileTail(const std::string& path, size_t maxBytes, bool* cut);
std::string PercentEncode(std::string_view text);
std::string PercentDecode(std::string_view text);
// UTF-8 <-> wide text (UTF-32); invalid bytes become U+FFFD.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace setup
