#pragma once

#include <json/value.h>
#include <string>

// One JSON document on one line, UTF-8 text written as it is (not as \u escapes): the form of
// the service's replies and of every records line.
std::string CompactJson(const Json::Value& value);
