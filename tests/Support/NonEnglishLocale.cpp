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

constexpr const char* kLocaleName = "de_DE.UTF-8";
constexpr std::chrono::seconds kCompileDeadline{60};

}  // namespace

bool NonEnglishLocale::toolAvailable() {
    return ::access(kLocaledef, X_OK) == 0;
}

NonEnglishLocale::NonEnglishLocale() {
    if (const char* current = std::setlocale(LC_ALL, nullptr)) previousLocale_ = current;
    if (const char* locpath = std::getenv("LOCPATH")) previousLocpath_ = locpath;
    if (compile()) switchLocale();
}

NonEnglishLocale::~NonEnglishLocale() {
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
    const std::string output = (directory_.path() / kLocaleName).string();
    try {
        ChildProcess localedef(kLocaledef, {"-i", "de_DE", "-f", "UTF-8", output});
        const auto status = localedef.waitForExit(kCompileDeadline);
        if (status && *status == 0) return true;
        failure_ = status ? "localedef exited with status " + std::to_string(*status)
                          : "localedef did not finish (killed or past its deadline)";
    } catch (const std::exception& error) {
        failure_ = error.what();
    }
    failure_ += "; is the locales package (the de_DE locale source) installed?";
    return false;
}

void NonEnglishLocale::switchLocale() {
    ::setenv("LOCPATH", directory_.path().c_str(), 1);
    switched_ = true;
    if (std::setlocale(LC_ALL, kLocaleName) == nullptr) {
        failure_ = std::string("setlocale(LC_ALL, \"") + kLocaleName + "\") failed";
        return;
    }
    if (!active()) failure_ = "the decimal point of de_DE.UTF-8 is not \",\"";
}

}  // namespace pelmox::test
