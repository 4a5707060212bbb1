/*
 * Puts one file through a chain of edits, from creation to a write by a second instance, and
 * checks that the reader notices each edit once. A single SimulatedJsonFile lives through the
 * whole test, so each step depends on what the previous one left on disk and on the generation
 * reached so far.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "Platform/Simulated/SimulatedJsonFile.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;

// Every way a person or another program changes the file is read at the next look, with one
// generation up; looks in between read nothing new.
TEST(SimulatedJsonFileTest, EveryEditIsReadOnceAtTheNextLook) {
    test::TempDir dir;
    const fs::path path = dir / "calendar.json";
    SimulatedJsonFile file(path, "test");
    auto last = file.read();
    EXPECT_FALSE(last.document) << "missing";

    struct Edit {
        const char* what;
        std::function<void()> make;
        std::optional<nlohmann::json> expected;
    };
    const std::vector<Edit> edits{
        {"created", [&] { std::ofstream(path) << R"({"a": 1})"; }, nlohmann::json{{"a", 1}}},
        {"written in place", [&] { std::ofstream(path) << R"({"a": 22})"; }, nlohmann::json{{"a", 22}}},
        {"replaced by another program", [&] {
             // The rename puts a different file at the same path, so the change must be seen
             // without anyone writing into the old file.
             std::ofstream(dir / "new.json") << R"({"b": 3})";
             fs::rename(dir / "new.json", path);
         }, nlohmann::json{{"b", 3}}},
        {"broken", [&] { std::ofstream(path) << "{"; }, std::nullopt},
        {"removed", [&] { fs::remove(path); }, std::nullopt},
        {"written by another instance", [&] {
             // A failed ASSERT here leaves only the lambda; the checks in the loop still run.
             ASSERT_EQ(SimulatedJsonFile(path, "other").write({{"c", 4}}), std::nullopt);
         }, nlohmann::json{{"c", 4}}},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.what);
        edit.make();
        // "removed" follows "broken", so the document is empty both times and only the changed
        // flag and the generation tell the two reads apart.
        const auto now = file.read();
        EXPECT_TRUE(now.changed);
        EXPECT_EQ(now.generation, last.generation + 1);
        EXPECT_EQ(now.document, edit.expected);
        EXPECT_FALSE(file.read().changed);
        EXPECT_EQ(file.generation(), now.generation);
        last = now;
    }

    ASSERT_EQ(file.write({{"d", 5}}), std::nullopt);
    EXPECT_EQ(file.generation(), last.generation + 1) << "its own write counts once";
    EXPECT_FALSE(file.read().changed);
}

}  // namespace
}  // namespace pelmox
