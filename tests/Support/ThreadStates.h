#pragma once

#include <sys/types.h>

namespace pelmox::test {

// Whether thread `thread` of process `process` is blocked in a wait (state S in /proc): neither
// running nor ready to run. False once the thread is gone.
bool threadAsleep(pid_t process, pid_t thread);

// Whether every thread of `process` is blocked in a wait. False once the process is gone.
bool everyThreadAsleep(pid_t process);

}  // namespace pelmox::test
