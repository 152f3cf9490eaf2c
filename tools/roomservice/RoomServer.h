#pragma once

#include "AccountBook.h"
#include "RecordLog.h"
#include "ServiceOptions.h"

#include <memory>

namespace httplib {
class Server;
class Request;
class Response;
} // namespace httplib

// The HTTP side of the room service: the login GET, the two usage-record POSTs and the
// crash reporter's upload.
class RoomServer {
public:
    explicit RoomServer(const ServiceOptions& options);
    ~RoomServer();
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    // Reads the accounts and binds the port; false (with `error`) when either fails.
    bool Open(std::string& error);
    // The port in use (the chosen one for --port 0); valid after Open.
    int Port() const { return m_port; }
    // Serves until Stop; run on one thread, Stop from another.
    void Serve();
    void Stop();

private:
    void AnswerLogin(const httplib::Request& request, httplib::Response& response);
    void TakeRecord(const httplib::Request& request, httplib::Response& response);
    void TakeCrashUpload(const httplib::Request& request, httplib::Response& response);
    // Appends one line to the records file and answers "{}" (500 when it cannot be written).
    void AppendRecord(const Json::Value& line, httplib::Response& response);

    ServiceOptions m_options;
    AccountBook m_accounts;
    RecordLog m_records;
    std::unique_ptr<RecordLog> m_requests;
    std::unique_ptr<httplib::Server> m_server;
    int m_port = -1;
};
