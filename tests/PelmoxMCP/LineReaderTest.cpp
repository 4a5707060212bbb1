/*
 * Checks how LineReader splits a stream into lines, how much it keeps of a line over the limit,
 * and which id it reports for such a line. Each test sends its whole input through a real pipe
 * with a small limit, collects the lines until the reader reports the end, and compares them in
 * order. The inputs include lines of 5 MiB, so that cutting and resuming at the next line are
 * exercised across many reads.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "PelmoxMCP/LineReader.h"

namespace pelmox {
namespace {

// Reads `input` back through a pipe, written from another thread since it may exceed the
// pipe's buffer.
std::vector<InputLine> readLines(const std::string& input, std::size_t maxLineBytes) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // The thread borrows `input` but copies the descriptor. It closes the write end when done,
    // also after a failed write, because the reader sees the end of input only then.
    std::thread writer([&input, fd = fds[1]] {
        for (std::size_t done = 0; done < input.size();) {
            // A pipe may take only part of the data, so the loop continues from what was written.
            const ssize_t n = ::write(fd, input.data() + done, input.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    LineReader reader(fds[0], maxLineBytes);
    std::vector<InputLine> lines;
    while (auto line = reader.next()) lines.push_back(std::move(*line));
    // The thread still refers to the caller's `input`, so it must be finished before this function
    // returns.
    writer.join();
    ::close(fds[0]);
    return lines;
}

TEST(LineReaderTest, SplitsLinesAndKeepsOnlyTheStartOfLongOnes) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::pair<std::string, bool>> expected;  // text, cut
    };
    const std::string huge(5 << 20, 'x');  // many reads long
    const std::vector<Case> cases = {
        {"line ends", "a\nbb\r\n\nlast", {{"a", false}, {"bb", false}, {"", false}, {"last", false}}},
        {"exactly the limit before CR LF", "12345678\r\n", {{"12345678", false}}},
        {"one byte over", "123456789\nnext\n", {{"12345678", true}, {"next", false}}},
        {"a CR not before the line feed belongs to the line", "12345678\r9\n", {{"12345678", true}}},
        {"huge line between two short ones", "short\n" + huge + "\nnext\n",
         {{"short", false}, {"xxxxxxxx", true}, {"next", false}}},
        {"huge last line without a line feed", "first\n" + huge, {{"first", false}, {"xxxxxxxx", true}}},
        {"over the limit only at the end of input", "123456789", {{"12345678", true}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // With a limit of 8, "123456789" is kept as "12345678" and marked cut, while
        // "12345678\r\n" is whole because its CR belongs to the line end.
        const auto lines = readLines(row.input, 8);
        // A wrong count must stop the test here, since the loop indexes both lists by the same
        // number.
        ASSERT_EQ(lines.size(), row.expected.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, row.expected[i].first);
            EXPECT_EQ(lines[i].cut, row.expected[i].second);
        }
    }
}

// Of a line too long to keep, the reader still finds the top-level id wherever it stands.
TEST(LineReaderTest, ACutLineCarriesItsIdFromAnywhereInTheLine) {
    const std::string huge(5 << 20, 'x');
    const std::string input = R"({"p":")" + huge + R"(","id":"late"})" "\r\n" +  // read away in many chunks
                              R"({"id":1,"p":"0123456789"})" "\n" +             // found in what is kept
                              R"({"p":"0123456789"})" "\n" +                    // none at all
                              R"({"p":"0123456789","id":[2]})";                  // the last line
    // Twelve bytes are fewer than any of the four lines has. Of the second, `{"id":1,"p":` is
    // kept, which already holds its id.
    const auto lines = readLines(input, 12);
    ASSERT_EQ(lines.size(), 4u);
    // The id is JSON text, so a string keeps its quotes. An id that is neither string nor number
    // gives "null", which differs from no value for a line without an id.
    const std::optional<std::string> expected[] = {R"("late")", "1", std::nullopt, "null"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(lines[i].cut);
        EXPECT_EQ(lines[i].text.size(), 12u);
        EXPECT_EQ(lines[i].idText, expected[i]);
    }
}

}  // namespace
}  // namespace pelmox
