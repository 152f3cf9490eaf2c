/*
 * Routes HTTP requests to an accounts book and to append-only logs. Open must succeed before
 * Serve: it loads the accounts, registers the handlers and binds the port, so the port is known
 * before the first request is served. GETs go to AnswerLogin, while the POST handlers build a JSON
 * line and pass it to AppendRecord, which also sets the reply. Handlers can run on several server
 * threads at once; the book and the logs they share each lock their own mutex.
 */
#include "RoomServer.h"

#include <httplib.h>
#include <iostream>
#include <json/reader.h>

namespace {

const char* const kLoginPath = "/dev_wx/wpd/index.php";
const char* const kRecordPaths[] = {"/v1/collect/zel_login_collect",
                                    "/v1/collect/zel_publish_collect"};
const char* const kCrashUploadPath = "/vexor/media/bengkui.php";
const char* const kJson = "application/json";

// A login request: a=getStream with id and pwd, whatever path the base URL names (the
// client's login URL can be replaced as a whole).
bool IsLoginRequest(const httplib::Request& request) {
    // Only the presence of id and pwd is tested; empty values pass and are left to
    // AccountBook::Answer.
    return request.get_param_value("a") == "getStream" && request.has_param("id") &&
           request.has_param("pwd");
}

// Form fields up to this size are kept in the record as text; larger parts by size only.
constexpr std::size_t kMaxKeptFieldBytes = 4096;

Json::Value QueryOf(const httplib::Request& request) {
    Json::Value query(Json::objectValue);
    for (const auto& [key, value] : request.params) {
        // A repeated key keeps its last value here: x=1&x=2 is recorded as "x":"2".
        query[key] = value;
    }
    return query;
}

// A crash upload carries a minidump: the record names its parts and their sizes instead of
// holding the bytes.
Json::Value DescribeUpload(const httplib::Request& request) {
    Json::Value upload(Json::objectValue);
    upload["query"] = QueryOf(request);
    // A body that is not multipart has no parts to list, so its content type and total size are
    // recorded instead.
    if (!request.is_multipart_form_data()) {
        upload["contentType"] = request.get_header_value("Content-Type");
        upload["size"] = static_cast<Json::UInt64>(request.body.size());
        return upload;
    }
    upload["parts"] = Json::Value(Json::arrayValue);
    for (const auto& [name, part] : request.files) {
        Json::Value entry;
        entry["name"] = name;
        entry["size"] = static_cast<Json::UInt64>(part.content.size());
        // A part with a file name is never copied into the record, however small. A plain field of
        // 4096 bytes is kept as text, one of 4097 by size only.
        if (!part.filename.empty()) {
            entry["filename"] = part.filename;
        } else if (part.content.size() <= kMaxKeptFieldBytes) {
            entry["value"] = part.content;
        }
        upload["parts"].append(entry);
    }
    return upload;
}

} // namespace

RoomServer::RoomServer(const ServiceOptions& options)
    : m_options(options), m_accounts(options.accountsFile), m_records(options.recordsFile),
      m_server(std::make_unique<httplib::Server>()) {
    // m_requests stays null without a requests file, and AnswerLogin tests it before logging.
    if (!options.requestsFile.empty()) {
        m_requests = std::make_unique<RecordLog>(options.requestsFile);
    }
}

// Defined here because unique_ptr needs the complete httplib::Server to delete it, and the header
// only declares that class.
RoomServer::~RoomServer() = default;

bool RoomServer::Open(std::string& error) {
    if (!m_accounts.Load(error)) {
        return false;
    }
    // The handlers hold this, so the object must stay in place and alive while the server runs.
    auto login = [this](const httplib::Request& request, httplib::Response& response) {
        AnswerLogin(request, response);
    };
    m_server->Get(kLoginPath, login);
    // The pattern takes a GET on any path; AnswerLogin then gives 404 to whatever is not a login.
    m_server->Get(".*", login);
    for (const char* path : kRecordPaths) {
        m_server->Post(path, [this](const httplib::Request& request, httplib::Response& response) {
            TakeRecord(request, response);
        });
    }
    m_server->Post(kCrashUploadPath,
                   [this](const httplib::Request& request, httplib::Response& response) {
                       TakeCrashUpload(request, response);
                   });
    // Both ways of binding end in one number: the bound port, or -1 on failure. With port 0 the
    // system picks the port, so m_port can differ from m_options.port.
    m_port = m_options.port == 0
                 ? m_server->bind_to_any_port(m_options.bind)
                 : (m_server->bind_to_port(m_options.bind, m_options.port) ? m_options.port : -1);
    if (m_port < 0) {
        error = "cannot listen on " + m_options.bind + ":" + std::to_string(m_options.port);
        return false;
    }
    return true;
}

void RoomServer::Serve() {
    m_server->listen_after_bind();
}

void RoomServer::Stop() {
    m_server->stop();
}

void RoomServer::AnswerLogin(const httplib::Request& request, httplib::Response& response) {
    if (!IsLoginRequest(request)) {
        response.status = 404;
        return;
    }
    // Logged before the accounts are consulted, so refused logins are recorded as well.
    if (m_requests) {
        Json::Value line;
        line["path"] = request.path;
        line["query"] = QueryOf(request);
        m_requests->Append(line);
    }
    response.set_content(
        m_accounts.Answer(request.get_param_value("id"), request.get_param_value("pwd")), kJson);
}

void RoomServer::TakeCrashUpload(const httplib::Request& request, httplib::Response& response) {
    Json::Value line;
    line["path"] = request.path;
    line["upload"] = DescribeUpload(request);
    AppendRecord(line, response);
}

void RoomServer::AppendRecord(const Json::Value& line, httplib::Response& response) {
    if (!m_records.Append(line)) {
        std::cerr << "zel-roomservice: cannot append to " << m_records.Path() << "\n";
        // Replaces a 400 set by TakeRecord, so a failed write takes precedence over a malformed
        // body.
        response.status = 500;
    }
    response.set_content("{}", kJson);
}

void RoomServer::TakeRecord(const httplib::Request& request, httplib::Response& response) {
    Json::Value line;
    line["path"] = request.path;
    Json::CharReaderBuilder reader;
    std::string parseError;
    std::istringstream body(request.body);
    // Naming line["body"] creates that member before parsing starts, which is why the failure
    // branch has to remove it.
    if (!Json::parseFromStream(reader, body, &line["body"], &parseError)) {
        // Kept as text so that a malformed post is still there to look at.
        line.removeMember("body");
        line["bodyText"] = request.body;
        // The sender is told of the bad body, yet the line is still appended below.
        response.status = 400;
    }
    AppendRecord(line, response);
}
