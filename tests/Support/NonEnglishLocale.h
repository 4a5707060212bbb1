#pragma once

#include <optional>
#include <string>

#include "Support/TempDir.h"

namespace pelmox::test {

// Switches the whole process to German (de_DE.UTF-8: decimal comma, "." grouping) or Turkish
// (tr_TR.UTF-8: decimal comma, and an "i" whose upper case is not "I") for the life of the
// object, as a user's environment makes Qt do, so a test can show that its texts do not follow
// the process locale. Machines often ship only C and POSIX, so the locale is compiled
// with localedef into a temp directory that LOCPATH then points at. Restores the previous
// locale and LOCPATH on destruction. setlocale() is process-wide: only for tests that run no
// other threads meanwhile.
class NonEnglishLocale {
public:
    static constexpr const char* kLocaledef = "/usr/bin/localedef";

    // Whether localedef is installed; a test without it skips.
    static bool toolAvailable();

    enum class Language { german, turkish };

    explicit NonEnglishLocale(Language language = Language::german);
    ~NonEnglishLocale();
    NonEnglishLocale(const NonEnglishLocale&) = delete;
    NonEnglishLocale& operator=(const NonEnglishLocale&) = delete;

    // The locale took: the C library now writes "," as its decimal point.
    bool active() const;
    // Why it did not take; empty when active.
    const std::string& failure() const { return failure_; }

private:
    bool compile();
    void switchLocale();

    const char* source_;  // the locale source localedef compiles
    std::string name_;    // what setlocale() is given
    TempDir directory_;
    std::string previousLocale_;
    std::optional<std::string> previousLocpath_;
    bool switched_ = false;
    std::string failure_;
};

}  // namespace pelmox::test
