/*
 * Passes the command line to runPelmox() and exits with its result.
 */
#include "App/PelmoxProgram.h"

int main(int argc, char** argv) { return pelmox::runPelmox(argc, argv); }
