#include "PelmoxMCP/StdioBridge.h"

int main() { return pelmox::runStdioBridge(); }
