// The calendar and location files are a person's own: an access request stores its answer in
// the file as it stands, and a file the program cannot read is reported and never written over.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Logging/Logger.h"
#include "Platform/Simulated/Desktop/SimulatedEventStore.h"
#include "Platform/Simulated/Desktop/SimulatedLocationMonitoring.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;

// Ties a file name to the line logged on refusal and to a request that runs against a directory.
// The first test goes through this table and runs the entry whose fileName matches the case.
struct AuthorizationFile {
    const char* name;
    const char* fileName;
    const char* logLine;  // what a refused request says
    // Asks for access (or authorization) as the rule engines do.
    std::function<void(const fs::path& directory, const std::shared_ptr<Clock>& clock)> request;
};

const AuthorizationFile kFiles[] = {
    {"calendar", SimulatedEventStore::fileName, "calendar access not stored, the file is left as it is: ",
     [](const fs::path& directory, const std::shared_ptr<Clock>& clock) {
         // Starts as true so that the check also fails if the callback is not called: a refusal
         // has to be answered with false, not left unanswered.
         bool granted = true;
         SimulatedEventStore::create(directory, clock)->requestFullAccess([&granted](bool answer) { granted = answer; });
         EXPECT_FALSE(granted) << "nothing is granted from a file that cannot be read";
     }},
    {"location", SimulatedLocationMonitoring::fileName,
     "location authorization not stored, the file is left as it is: ",
     [](const fs::path& directory, const std::shared_ptr<Clock>& clock) {
         SimulatedLocationMonitoring::create(directory, clock)->requestAlwaysAuthorization();
     }},
};

TEST(SimulatedAuthorizationFilesTest, AFileThatCannotBeReadIsReportedAndNeverWrittenOver) {
    struct Unreadable {
        const char* file;
        std::string text;
        const char* reason;  // key and reason, as logged
    };
    // Deep enough to overflow the stack when copied (a million levels would exceed the size bound
    // as well).
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    // The first row is valid JSON with one wrong value, and the whole file is still refused. The
    // nested text is 200,000 bytes, below the bound of 1,048,576, so its depth is what gets
    // reported. The padding row holds exactly the bound in spaces plus 15 bytes of JSON around
    // them, which puts it just over.
    const Unreadable cases[] = {
        {"calendar.json",
         R"({"authorization": "notDetermined", "mine": 1, "events": [{"title": "Flight", "start": 1767261600, "end": "soon"}]})",
         "\"events[0].end\" must be seconds since 1970"},
        {"calendar.json", R"({"events": [{"title": "Far", "start": 99999999999}]})",
         "\"events[0].start\" must be seconds since 1970"},
        {"calendar.json", "{\"events\": " + deep + "}", "nested deeper than 64 levels"},
        {"calendar.json", R"({"events": [)", "not valid JSON"},
        {"location.json", R"({"latitude": "NaN", "longitude": 13.405, "note": "home"})",
         "\"latitude\" must be a number of degrees within range"},
        {"location.json", deep, "nested deeper than 64 levels"},
        {"location.json", R"({"padding": ")" + std::string(SimulatedJsonFile::maxFileBytes, ' ') + R"("})",
         "larger than 1048576 bytes"},
    };
    for (const auto& c : cases) {
        for (const auto& file : kFiles) {
            // A case runs only against the store that owns its file, so its name must equal one of
            // the fileName constants to be checked at all.
            if (fs::path(c.file) != file.fileName) continue;
            SCOPED_TRACE(c.reason);
            test::TempDir dir;
            const auto path = dir / file.fileName;
            // The temporary stream closes at the end of the statement, so the text is written out
            // before the request reads it.
            std::ofstream(path) << c.text;
            const auto clock = std::make_shared<VirtualClock>();
            // Has to exist before the request in order to catch what it logs.
            LogCapture capture;
            file.request(dir.path(), clock);
            EXPECT_EQ(readWholeFile(path), c.text) << "left as it is";
            // Exactly one each, so a message logged twice fails just as a missing one does.
            EXPECT_EQ(capture.count(LogLevel::error, std::string(file.logLine)), 1u);
            EXPECT_EQ(capture.count(LogLevel::error, c.reason), 1u) << "the key and the reason";
        }
    }
}

TEST(SimulatedAuthorizationFilesTest, AnAnswerIsStoredInTheFileAsItStands) {
    struct Readable {
        const char* file;
        const char* text;
        nlohmann::json expected;
    };
    // nlohmann reads a braced list as an object when each element is a pair starting with a
    // string, and as an array otherwise: {1, 2} is an array, and the extra braces round the event
    // make an array of one object. The keys room, mine and note must survive the store, and
    // grantsAccess set to false turns the stored answer into denied.
    const Readable cases[] = {
        {"calendar.json",
         R"({"events": [{"title": "Flight", "start": 1767261600, "end": 1767268800, "room": "B12"}], "mine": [1, 2]})",
         {{"authorization", "fullAccess"},
          {"events", {{{"title", "Flight"}, {"start", 1767261600}, {"end", 1767268800}, {"room", "B12"}}}},
          {"mine", {1, 2}}}},
        {"calendar.json", R"({"grantsAccess": false, "mine": true})",
         {{"authorization", "denied"}, {"grantsAccess", false}, {"mine", true}}},
        {"location.json", R"({"latitude": 52.52, "longitude": 13.405, "note": "home"})",
         {{"authorization", "authorizedAlways"}, {"latitude", 52.52}, {"longitude", 13.405}, {"note", "home"}}},
    };
    for (const auto& c : cases) {
        for (const auto& file : kFiles) {
            if (fs::path(c.file) != file.fileName) continue;
            SCOPED_TRACE(c.text);
            test::TempDir dir;
            const auto path = dir / file.fileName;
            std::ofstream(path) << c.text;
            const auto clock = std::make_shared<VirtualClock>();
            if (fs::path(c.file) == SimulatedEventStore::fileName) {
                // No callback is passed, as the answer is looked for in the file alone.
                SimulatedEventStore::create(dir.path(), clock)->requestFullAccess({});
            } else {
                SimulatedLocationMonitoring::create(dir.path(), clock)->requestAlwaysAuthorization();
            }
            // Compared as parsed JSON, so key order and spacing do not count; a file that cannot
            // be read becomes null, which equals none of the expected objects.
            EXPECT_EQ(nlohmann::json::parse(readWholeFile(path).value_or("null")), c.expected);
        }
    }
}

// A file the program makes itself when there is none holds the answer.
TEST(SimulatedAuthorizationFilesTest, AMissingFileIsCreatedWithTheAnswer) {
    test::TempDir dir;
    const auto clock = std::make_shared<VirtualClock>();
    bool granted = false;
    // The result is checked right after this with the clock not advanced, so the answer has to
    // arrive before requestFullAccess() returns.
    SimulatedEventStore::create(dir.path(), clock)->requestFullAccess([&granted](bool answer) { granted = answer; });
    EXPECT_TRUE(granted);
    SimulatedLocationMonitoring::create(dir.path(), clock)->requestAlwaysAuthorization();
    // The whole object is compared, so the new file must hold the answer and no other key.
    EXPECT_EQ(nlohmann::json::parse(readWholeFile(dir / SimulatedEventStore::fileName).value_or("null")),
              (nlohmann::json{{"authorization", "fullAccess"}}));
    EXPECT_EQ(nlohmann::json::parse(readWholeFile(dir / SimulatedLocationMonitoring::fileName).value_or("null")),
              (nlohmann::json{{"authorization", "authorizedAlways"}}));
}

}  // namespace
}  // namespace pelmox
