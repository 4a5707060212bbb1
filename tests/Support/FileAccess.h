#pragma once

#include <filesystem>
#include <functional>

namespace pelmox::test {

// Runs `work` where the file at `path`, set to mode 000 first, cannot be read: as this user, or,
// when the tests run as root, on this thread with the file-system identity of "nobody" (which
// takes root's access to every file away for that thread alone).
void withoutReadAccess(const std::filesystem::path& path, const std::function<void()>& work);

// Runs `work` while the process can open no further file descriptor.
void withoutFreeDescriptors(const std::function<void()>& work);

}  // namespace pelmox::test
