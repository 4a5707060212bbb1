/*
 * Compiles a German or Turkish locale into a temp directory and switches the process to it until
 * the object is destroyed. The constructor saves the old locale and LOCPATH first, then switches
 * only if the compile succeeded. A failed step leaves its reason in failure_, so tests check
 * active() before relying on the locale.
 */
#include "Support/NonEnglishLocale.h"

#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "Support/ChildProcess.h"

namespace pelmox::test {
namespace {

constexpr std::chrono::seconds kCompileDeadline{60};

}  // namespace

bool NonEnglishLocale::toolAvailable() {
    return ::access(kLocaledef, X_OK) == 0;
}

NonEnglishLocale::NonEnglishLocale(Language language)
    : source_(language == Language::german ? "de_DE" : "tr_TR"), name_(std::string(source_) + ".UTF-8") {
    // With a null locale, setlocale() only queries. The result is copied because later calls may
    // overwrite it.
    if (const char* current = std::setlocale(LC_ALL, nullptr)) previousLocale_ = current;
    if (const char* locpath = std::getenv("LOCPATH")) previousLocpath_ = locpath;
    if (compile()) switchLocale();
}

NonEnglishLocale::~NonEnglishLocale() {
    // After a failed compile neither the locale nor LOCPATH was touched, so there is nothing to
    // restore.
    if (!switched_) return;
    std::setlocale(LC_ALL, previousLocale_.empty() ? "C" : previousLocale_.c_str());
    if (previousLocpath_) {
        ::setenv("LOCPATH", previousLocpath_->c_str(), 1);
    } else {
        ::unsetenv("LOCPATH");
    }
}

bool NonEnglishLocale::active() const {
    if (!switched_) return false;
    const std::lconv* conventions = std::localeconv();
    return conventions != nullptr && std::strcmp(conventions->decimal_point, ",") == 0;
}

bool NonEnglishLocale::compile() {
    // The directory bears the very name setlocale() is given, which is how it is found under
    // LOCPATH.
    const std::string output = (directory_.path() / name_).string();
    try {
        ChildProcess localedef(kLocaledef, {"-i", source_, "-f", "UTF-8", output});
        const auto status = localedef.waitForExit(kCompileDeadline);
        if (status && *status == 0) return true;
        failure_ = status ? "localedef exited with status " + std::to_string(*status)
                          : "localedef did not finish (killed or past its deadline)";
    } catch (const std::exception& error) {
        failure_ = error.what();
    }
    failure_ += std::string("; is the locales package (the ") + source_ + " locale source) installed?";
    return false;
}

void NonEnglishLocale::switchLocale() {
    ::setenv("LOCPATH", directory_.path().c_str(), 1);
    // Set before setlocale() is tried, so the destructor restores LOCPATH even if that call fails.
    switched_ = true;
    if (std::setlocale(LC_ALL, name_.c_str()) == nullptr) {
        failure_ = "setlocale(LC_ALL, \"" + name_ + "\") failed";
        return;
    }
    if (!active()) failure_ = "the decimal point of " + name_ + " is not \",\"";
}

}  // namespace pelmox::test
