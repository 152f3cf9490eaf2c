/*
 * Walks the value recursively and appends to one output string. Objects with members are laid out
 * here, while keys and other values go through jsoncpp's compact writer, which also does the
 * quoting and escaping.
 */
#include "telemetry/StyledJson.h"

#include <json/writer.h>

namespace {

constexpr const char* kIndent = "   ";

std::string Compact(const Json::Value& value) {
    // Set up once, on the first call; the empty indentation keeps a value on one line.
    static const Json::StreamWriterBuilder builder = [] {
        Json::StreamWriterBuilder compact;
        compact["indentation"] = "";
        compact["emitUTF8"] = true;
        return compact;
    }();
    return Json::writeString(builder, value);
}

void Write(const Json::Value& value, const std::string& indent, std::string& out) {
    // An empty object also goes this way and comes out as {}.
    if (!value.isObject() || value.empty()) {
        out += Compact(value);
        return;
    }
    const std::string inner = indent + kIndent;
    const Json::Value::Members names = value.getMemberNames(); // ascending
    out += "{\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        out += inner + Compact(Json::Value(names[i])) + " : ";
        Write(value[names[i]], inner, out);
        out += i + 1 < names.size() ? ",\n" : "\n";
    }
    out += indent + "}";
}

} // namespace

std::string StyledJsonText(const Json::Value& value) {
    std::string out;
    Write(value, "", out);
    return out + "\n";
}
