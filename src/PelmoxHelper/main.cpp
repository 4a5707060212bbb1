/*
 * Process entry point; the daemon's result becomes the exit status.
 */
#include "PelmoxHelper/HelperDaemon.h"

int main(int argc, char** argv) { return pelmox::runHelperDaemon(argc, argv); }
