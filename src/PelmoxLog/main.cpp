// pelmox-log: the log tool that reads Pelmox's log store (see Platform/Logging/LogShow.h).

#include <iostream>

#include "Platform/Files/Paths.h"
#include "Platform/Logging/LogShow.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return pelmox::LogShow::run(arguments, pelmox::Paths::fromEnvironment().logDir(),
                                std::chrono::system_clock::now(), std::cout, std::cerr);
}
