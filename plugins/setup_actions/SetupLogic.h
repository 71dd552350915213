#pragma once
// What the setup actions decide without a context: the checks of what the operator typed, the
// texts of the files written into the target root, the keyboard table and the atomic write.
// Plain C++ over the C library only, like the rest of the plug-in: it links nothing of the host.
#include <optional>
#include <string>
#include <string_view>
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

// One field of a form: its text, whether it must be given, and its kind.
enum class FieldKind { Text, Digits, Postcode, Email, Phone };
struct FieldRule {
    const char* property;
    bool mandatory;
    FieldKind kind;
    size_t maxBytes;
};
// True when the value fits its rule. Values the service plug-ins' text form cannot carry
// (holding "@@@" or ending in '@') never fit.
bool FieldValid(const FieldRule& rule, std::string_view value);

// ---- Files of the target root

// "http://user:password@host:port/" with user and password percent-encoded; no user part
// when user is empty.
std::string ProxyUrl(const ProxyEntry& proxy);
// Shell profile lines exporting the proxy (values single-quoted).
std::string ShellProxyFile(const ProxyEntry& proxy);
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

// ---- Writing
// As elsewhere in the code base: false on failure, with what went wrong in error when given.

// Writes text to path through a temporary file in the same directory that is synced and
// renamed over it, so the path holds the old text or the new one, never half of either.
// Creates missing parent directories (0755). mode applies to the new file.
bool WriteFileAtomically(const std::string& path, std::string_view text, unsigned mode,
                         std::string* error = nullptr);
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
// The bytes of the file; nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);
std::string PercentEncode(std::string_view text);
std::string PercentDecode(std::string_view text);
// UTF-8 <-> wide text (UTF-32); invalid bytes become U+FFFD.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace setup
