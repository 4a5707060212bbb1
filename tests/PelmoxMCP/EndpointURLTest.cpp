/*
 * Checks EndpointURL::parse against a table of accepted and refused texts, and the default
 * endpoint against the parse of its written form.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "PelmoxMCP/EndpointURL.h"

namespace pelmox {
namespace {

TEST(EndpointURLTest, AcceptsOnlyPlainHttpOnTheLoopbackAddress) {
    struct Case {
        std::string text;
        std::optional<std::uint16_t> port;  // no value: refused
        std::string target;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:8473/mcp", 8473, "/mcp"},
        {"http://127.0.0.1:1/", 1, "/"},
        {"http://127.0.0.1:65535/a/b;c=d/@x:y", 65535, "/a/b;c=d/@x:y"},
        {"http://127.0.0.1/mcp", 80, "/mcp"},
        {"http://127.0.0.1:/mcp", 80, "/mcp"},
        {"http://127.0.0.1", 80, "/"},
        {"http://127.0.0.1:9?x=1/?&y=%2F", 9, "/?x=1/?&y=%2F"},
        {"http://127.0.0.1:9/p#frag", 9, "/p"},
        {"http://user:pw@127.0.0.1:9/p", 9, "/p"},
        {"http://127.0.0.1:65536/mcp", std::nullopt, ""},
        {"http://127.0.0.1:8x/mcp", std::nullopt, ""},
        {"http://127.0.0.1:-1/mcp", std::nullopt, ""},
        {"http://127.0.0.10:9/mcp", std::nullopt, ""},
        {"http://[::1]:9/mcp", std::nullopt, ""},
        {"http://127.0.0.1@evil:9/mcp", std::nullopt, ""},
        {"https://127.0.0.1:9/mcp", std::nullopt, ""},
        {"Http://127.0.0.1:9/mcp", std::nullopt, ""},
        {"http:/127.0.0.1:9/mcp", std::nullopt, ""},
        {"http://127.0.0.1:9/a b", std::nullopt, ""},
        {"http://127.0.0.1:9/a\r\nX: y", std::nullopt, ""},
        {"http://127.0.0.1:9/%4", std::nullopt, ""},
        {"http://127.0.0.1:9/a?b c", std::nullopt, ""},
        {"http://127.0.0.1:9/a#b<c", std::nullopt, ""},
        {"http://127.0.0.1:9/\xC3\xBC", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        const auto url = EndpointURL::parse(row.text);
        // ASSERT ends the test at a mismatch, so the port of a refused row is never dereferenced
        // below.
        ASSERT_EQ(url.has_value(), row.port.has_value());
        if (!url) continue;
        EXPECT_EQ(url->port, *row.port);
        EXPECT_EQ(url->target, row.target);
        // The text stays as given, even where the target has lost a fragment or the user part.
        EXPECT_EQ(url->text, row.text);
    }
}

TEST(EndpointURLTest, DefaultIsTheFixedPortAndPath) {
    EXPECT_EQ(EndpointURL::defaultEndpoint(), EndpointURL::parse("http://127.0.0.1:8473/mcp"));
}

}  // namespace
}  // namespace pelmox
