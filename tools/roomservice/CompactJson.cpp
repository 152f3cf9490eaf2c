/*
 * Turns a JSON value into text through jsoncpp's stream writer settings.
 */
#include "CompactJson.h"

#include <json/writer.h>

std::string CompactJson(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, value);
}
