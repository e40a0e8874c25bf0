#include "report.h"

#include <algorithm>
#include <cstdio>

#include "text.h"

namespace sysprops_cli {
namespace {

const char* kind_name(failure_kind kind) {
    switch (kind) {
        case failure_kind::usage: return "usage";
        case failure_kind::activation: return "activation";
        case failure_kind::unreachable: return "unreachable";
        case failure_kind::operation: return "operation";
    }
    return "operation";
}

std::string failure_json(const failure& f) {
    return "{\"kind\":" + json_string(kind_name(f.kind)) + ",\"message\":" + json_string(f.message) +
           ",\"hresult\":" + (f.hresult ? json_string(hresult_text(*f.hresult)) : std::string("null")) + "}";
}

void print_json(const report& outcome) {
    std::string out = "{\"command\":";
    out += outcome.command.empty() ? "null" : json_string(outcome.command);
    out += ",\"exit\":" + std::to_string(outcome.exit_status()) + ",\"results\":[";
    for (std::size_t i = 0; i < outcome.rows.size(); ++i) {
        const result_row& row = outcome.rows[i];
        if (i) out += ',';
        out += "{\"operation\":" + json_string(row.operation) + ",\"ok\":" + (row.error ? "false" : "true") +
               ",\"value\":" + (row.error ? std::string("null") : row.json) + ",\"text\":" + json_string(row.text) +
               ",\"error\":" + (row.error ? failure_json(*row.error) : std::string("null")) + "}";
    }
    out += "],\"error\":";
    out += outcome.error ? failure_json(*outcome.error) : std::string("null");
    out += "}\n";
    std::fputs(out.c_str(), stdout);
}

void print_text(const report& outcome) {
    std::size_t width = 0;
    for (const result_row& row : outcome.rows) width = std::max(width, row.label.size());
    for (const result_row& row : outcome.rows) {
        if (outcome.table) {
            std::printf("%-*s  %s%s\n", static_cast<int>(width), row.label.c_str(), row.error ? "failed: " : "",
                        row.text.c_str());
        } else if (row.error) {
            std::fprintf(stderr, "sysprops: %s: %s\n", row.operation.c_str(), row.text.c_str());
        } else {
            std::printf("%s\n", row.text.c_str());
        }
    }
    if (outcome.error) std::fprintf(stderr, "sysprops: %s\n", failure_text(*outcome.error).c_str());
}

}  // namespace

int report::exit_status() const noexcept {
    if (error) return error->kind == failure_kind::usage ? exit_usage : exit_failed;
    for (const result_row& row : rows) {
        if (row.error) return exit_failed;
    }
    return exit_ok;
}

std::string failure_text(const failure& f) {
    std::string text = f.message.empty() ? std::string("failed") : f.message;
    if (f.hresult) text += " (HRESULT " + hresult_text(*f.hresult) + ")";
    return text;
}

failure failure_of(const call_failure& call) { return {failure_kind::operation, to_utf8(call.message), call.hresult}; }

void print(const report& outcome, bool json) {
    if (json) {
        print_json(outcome);
    } else {
        print_text(outcome);
    }
    std::fflush(stdout);
}

std::string json_string(std::string_view utf8) {
    std::string quoted = "\"";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string json_value(const value& result) {
    struct visitor {
        std::string operator()(bool flag) const { return flag ? "true" : "false"; }
        std::string operator()(std::int32_t number) const { return std::to_string(number); }
        std::string operator()(std::uint32_t number) const { return std::to_string(number); }
        std::string operator()(const std::u16string& text) const { return json_string(to_utf8(text)); }
        std::string operator()(no_result) const { return "null"; }
    };
    return std::visit(visitor{}, result);
}

std::string hresult_text(HRESULT hresult) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hresult));
    return text;
}

}  // namespace sysprops_cli
