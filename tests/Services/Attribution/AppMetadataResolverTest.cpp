/*
 * Checks the text a resolver builds for a process name, using fake processes and small bundles
 * written to a temp dir. A test adds processes to the fake source under a pid, calls describe()
 * with a name and compares the whole string: a title, then ID and Version where a bundle is found,
 * then Location. Source and bundles are shared with the resolver through pointers, so a process
 * added or removed later shows in the next lookup that the cache does not answer. The source's
 * listing count tells such a lookup from a cache hit.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Platform/Desktop/FileBundleInfo.h"
#include "Services/Attribution/AppMetadataResolver.h"
#include "Services/Attribution/FakeProcessSource.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;
using test::FakeProcessSource;

// File bundles, plus applications the test declares as launched from a bundle.
class TestBundles final : public BundleInfo {
  public:
    std::optional<RunningApplication> runningApplication(std::int32_t pid) override {
        const auto found = running.find(pid);
        return found == running.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<BundleDescription> describeBundle(const std::string& path) override {
        return files.describeBundle(path);
    }
    std::map<std::int32_t, RunningApplication> running;
    FileBundleInfo files;
};

class AppMetadataResolverTest : public ::testing::Test {
  protected:
    // Both values go into the JSON unescaped, so they must hold no quotes or backslashes. The
    // temporary stream closes at the end of the statement, which leaves the file complete before
    // the resolver can read it.
    void makeBundle(const fs::path& bundle, const std::string& identifier, const std::string& version) {
        fs::create_directories(bundle / "Contents");
        std::ofstream(bundle / "Contents" / "Info.json")
            << R"({"CFBundleIdentifier": ")" << identifier
            << R"(", "CFBundleShortVersionString": ")" << version << R"("})";
    }

    test::TempDir dir;
    std::shared_ptr<FakeProcessSource> source = std::make_shared<FakeProcessSource>();
    std::shared_ptr<TestBundles> bundles = std::make_shared<TestBundles>();
    // Declared after source and bundles because members are initialised in order and it takes both
    // pointers.
    AppMetadataResolver resolver{source, bundles};
};

TEST_F(AppMetadataResolverTest, HelperInsideAFrameworkResolvesToItsApplication) {
    const fs::path app = dir / "Applications" / "Foo.app";
    makeBundle(app, "org.example.foo", "3.2");
    const std::string helper = (app / "Contents/Frameworks/Bar.framework/Helpers/baz").string();
    // The path lies inside both Foo.app and Bar.framework, but only Foo.app has an Info.json. The
    // expected text also shows that no argument, the token included, gets into the description.
    source->add(40, "baz").arguments = {{helper, "--type=gpu", "--token=SECRET"}};
    EXPECT_EQ(resolver.describe("baz"),
              "baz\nID  org.example.foo\nVersion  3.2\nLocation  " + app.string());
}

TEST_F(AppMetadataResolverTest, DescribesByLabelRegisteredApplicationOrExecutable) {
    const fs::path code = dir / "Code.app";
    makeBundle(code, "com.microsoft.VSCode", "1.90");
    source->add(50, "Code Helper (Plugin)");
    // Pid 50 is given no executable path, so location and version can only come from this
    // registered bundle path.
    bundles->running[50] = RunningApplication{code.string(), "com.microsoft.VSCode"};
    source->add(51, "htop").executablePath = "/usr/bin/htop";
    source->add(52, "mystery").info.reset();

    EXPECT_EQ(resolver.describe("Code Helper (Plugin)"),
              "Visual Studio Code \u2014 Plugin  \u00B7  Code Helper (Plugin)\n"
              "ID  com.microsoft.VSCode\nVersion  1.90\nLocation  " + code.string());
    EXPECT_EQ(resolver.describe("htop"), "htop\nLocation  /usr/bin/htop");
    EXPECT_EQ(resolver.describe("mystery"), "mystery\nLocation  unknown");
}

TEST_F(AppMetadataResolverTest, FindsProcessesUnderTheSamplersNameByArgvZero) {
    // The process itself is named "node"; it is found as "claude" through the last path component
    // of its first argument.
    source->add(60, "node").arguments = {{"/opt/tools/claude", "--print"}};
    EXPECT_EQ(resolver.describe("claude"), "Claude Code  \u00B7  claude\nLocation  /opt/tools/claude");
}

TEST_F(AppMetadataResolverTest, NotRunningIsNotKeptAndRunningIsCached) {
    EXPECT_EQ(resolver.describe(""), "");
    EXPECT_EQ(resolver.describe("Other"), "");
    EXPECT_EQ(resolver.describe("ollama"),
              "Ollama  \u00B7  ollama\nNot running now \u2014 shown from recorded energy history.");
    // None of the three answers above was stored, not even the text for "ollama". A stored one
    // would hide the process that starts next.
    EXPECT_EQ(resolver.cachedCount(), 0u);

    source->add(70, "ollama").executablePath = "/usr/local/bin/ollama";
    const std::string running = "Ollama  \u00B7  ollama\nLocation  /usr/local/bin/ollama";
    EXPECT_EQ(resolver.describe("ollama"), running) << "described once it runs";
    const int listings = source->listings();
    // With the process gone from the source, the same text can only come from the cache.
    source->remove(70);
    EXPECT_EQ(resolver.describe("ollama"), running);
    EXPECT_EQ(source->listings(), listings) << "answered from the cache";
}

TEST_F(AppMetadataResolverTest, CacheKeepsTheMostRecentlyUsed) {
    // The loop includes the capacity itself, so there is one process more than the cache can hold.
    for (int i = 0; i <= static_cast<int>(AppMetadataResolver::kCacheCapacity); ++i) {
        source->add(100 + i, "p" + std::to_string(i));
    }
    resolver.describe("p0");
    for (int i = 1; i <= static_cast<int>(AppMetadataResolver::kCacheCapacity); ++i) {
        resolver.describe("p" + std::to_string(i));
        // This step needs a capacity of at least 100. Without it p0 would be the entry dropped at
        // the end.
        if (i == 100) resolver.describe("p0");  // p0 used again: p1 is now the oldest
    }
    EXPECT_EQ(resolver.cachedCount(), AppMetadataResolver::kCacheCapacity);
    const int listings = source->listings();
    resolver.describe("p0");
    EXPECT_EQ(source->listings(), listings);
    // One new listing shows that p1 had been dropped.
    resolver.describe("p1");
    EXPECT_EQ(source->listings(), listings + 1);
}

}  // namespace
}  // namespace pelmox
