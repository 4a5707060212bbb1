/*
 * Hands the arguments and standard streams to the probe and returns its status.
 */
#include <iostream>

#include "Probe.h"

int main(int argc, char** argv) { return pelmox::probe::run(argc, argv, std::cout, std::cerr); }
