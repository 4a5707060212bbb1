#pragma once

// The AppleSMC call record shared by the helper's SMC writer and the application's SMC readers.
// It is defined once, next to the SMC user-client interface that carries it.
#include "Platform/Hardware/SMCParamStruct.h"
