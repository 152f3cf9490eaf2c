#pragma once

#include <json/value.h>
#include <string>

// The layout of jsoncpp's StyledWriter (members in ascending key order, one per line, three
// blanks of indentation per level, a nested object opening on its key's line, a final line
// break), with text written as UTF-8 instead of \u escapes, which StyledWriter cannot do.
// Values other than objects (numbers, texts, booleans, null, arrays) are written compactly
// by jsoncpp; the usage records hold no arrays.
std::string StyledJsonText(const Json::Value& value);
