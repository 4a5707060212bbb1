#include "PelmoxMCP/JsonRpcLines.h"

#include <nlohmann/json.hpp>

namespace pelmox {
namespace {

constexpr std::string_view kConnectionMessage =
    "Pelmox MCP server isn't running. Open Pelmox and enable the MCP server in Settings.";
constexpr std::string_view kUnauthorizedMessage =
    "Pelmox MCP server rejected the request (401 Unauthorized). The MCP token may be stale \xE2\x80\x94 "
    "reopen Pelmox or reconfigure the MCP server in Settings.";

// The parsed line, or a discarded value when it is not JSON.
nlohmann::json parseLine(std::string_view line) {
    return nlohmann::json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
}

const nlohmann::json* idMember(const nlohmann::json& message) {
    if (!message.is_object()) return nullptr;
    const auto found = message.find("id");
    return found == message.end() ? nullptr : &*found;
}

std::string idLiteral(const nlohmann::json* id) {
    if (id == nullptr || !(id->is_number() || id->is_string())) return "null";
    // dump() writes a string id as one valid JSON string, escaping control characters too.
    return id->dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

// The messages are constants of ours, so they are joined in without escaping.
std::string errorLine(std::string_view idLiteral, std::string_view message) {
    std::string out = R"({"jsonrpc":"2.0","id":)";
    out += idLiteral;
    out += R"(,"error":{"code":-32603,"message":")";
    out += message;
    out += R"("}})";
    return out;
}

std::string httpErrorMessage(std::int64_t status) {
    if (status == 401) return std::string(kUnauthorizedMessage);
    return "Pelmox MCP server returned HTTP " + std::to_string(status) + ".";
}

// Looks for the "id" member of a top-level object in text that may stop anywhere, so the whole
// message need not be held. Parsing ends as soon as the id has been seen.
class LeadingIDSearch : public nlohmann::json_sax<nlohmann::json> {
public:
    // Set once a top-level "id" member has been seen; its value, or null for a non-scalar one.
    std::optional<nlohmann::json> id;

    bool null() override { return scalar(nullptr); }
    bool boolean(bool value) override { return scalar(value); }
    bool number_integer(number_integer_t value) override { return scalar(value); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(value); }
    bool number_float(number_float_t value, const string_t&) override { return scalar(value); }
    bool string(string_t& value) override { return scalar(value); }
    bool binary(binary_t&) override { return scalar(nullptr); }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        idNext_ = depth_ == 1 && name == "id";
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool scalar(nlohmann::json value) {
        if (!idNext_) return true;
        id = std::move(value);
        return false;
    }
    bool open(bool isObject) {
        if (depth_ == 0 && !isObject) return false;  // a batch has no id
        if (idNext_) return scalar(nullptr);
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return depth_ > 0;
    }

    int depth_ = 0;
    bool idNext_ = false;
};

}  // namespace

bool inboundHasID(std::string_view line) { return idMember(parseLine(line)) != nullptr; }

std::string extractIDLiteral(std::string_view line) { return idLiteral(idMember(parseLine(line))); }

std::string connectionErrorResponse(std::string_view line) {
    return errorLine(extractIDLiteral(line), kConnectionMessage);
}

std::string httpErrorResponse(std::string_view line, std::int64_t status) {
    return errorLine(extractIDLiteral(line), httpErrorMessage(status));
}

std::optional<std::string> overlongLineResponse(std::string_view start) {
    LeadingIDSearch search;
    nlohmann::json::sax_parse(start.begin(), start.end(), &search, nlohmann::json::input_format_t::json,
                              /*strict=*/false);
    if (!search.id) return std::nullopt;
    return errorLine(idLiteral(&*search.id), httpErrorMessage(kPayloadTooLarge));
}

std::optional<std::string> answerFor(std::string_view line, const ForwardOutcome& outcome) {
    if (outcome.kind == ForwardOutcome::Kind::unreachable) return connectionErrorResponse(line);
    if (!outcome.body.empty()) return outcome.body;
    if (outcome.status >= 200 && outcome.status <= 299) return std::nullopt;
    if (!inboundHasID(line)) return std::nullopt;
    return httpErrorResponse(line, outcome.status);
}

}  // namespace pelmox
