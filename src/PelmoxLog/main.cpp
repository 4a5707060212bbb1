// pelmox-log: the log tool that reads Pelmox's log store (see Platform/Diagnostics/LogShow.h).

#include <clocale>
#include <iostream>

#include "Platform/Files/Paths.h"
#include "Platform/Diagnostics/LogShow.h"

int main(int argc, char** argv) {
    // Dates and times as the person's locale writes them; numbers stay the C library's own.
    std::setlocale(LC_TIME, "");
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return pelmox::LogShow::run(arguments, pelmox::Paths::fromEnvironment().logDir(),
                                std::chrono::system_clock::now(), std::cout, std::cerr);
}
