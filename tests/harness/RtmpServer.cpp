#include "RtmpServer.h"

#include <csignal>
#include <filesystem>
#include <httplib.h>
#include <iostream>
#include <unistd.h>

namespace zeltest {

namespace {

constexpr int kPortAttempts = 3;
const char* const kRtmpModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

} // namespace

std::unique_ptr<RtmpServer> RtmpServer::Start(int port) {
    auto server = std::unique_ptr<RtmpServer>(new RtmpServer());
    if (server->m_dir.Path().empty()) {
        std::cerr << "zeltest: nginx: no private folder\n";
        return nullptr;
    }
    // A free port can be taken by someone else before nginx binds it: try fresh ones.
    for (int attempt = 0; attempt < (port ? 1 : kPortAttempts); ++attempt) {
        server->m_port = port ? port : FreeTcpPort();
        server->m_statPort = FreeTcpPort();
        // The two ports are picked one after the other, and the first is free again by then, so
        // both may come out the same; such a pair costs one try. With a fixed port there is one
        // try, and only the statistics port is picked.
        if (server->m_port != server->m_statPort && server->WriteConfig() && server->Launch()) {
            return server;
        }
    }
    std::cerr << "zeltest: nginx did not become ready:\n" << server->Log() << "\n";
    return nullptr;
}

RtmpServer::~RtmpServer() {
    Stop();
}

bool RtmpServer::WriteConfig() const {
    const std::string prefix = m_dir.Path();
    std::error_code error;
    std::filesystem::create_directories(prefix + "/temp", error);
    std::string conf;
    conf += "daemon off;\nmaster_process off;\n";
    // Root (in a user namespace of a test's own, too) keeps its user; nginx would switch.
    if (geteuid() == 0) {
        conf += "user root root;\n";
    }
    conf += "error_log " + prefix + "/error.log info;\n";
    conf += "pid " + prefix + "/nginx.pid;\n";
    conf += std::string("load_module ") + kRtmpModule + ";\n";
    conf += "events { worker_connections 256; }\n";
    // The RTMP module's own access log defaults to the system's folder, which only root
    // may write.
    conf += "rtmp {\n  access_log off;\n  server {\n    listen 127.0.0.1:" + std::to_string(m_port) + ";\n";
    conf += "    application live { live on; record off; }\n  }\n}\n";
    conf += "http {\n  access_log off;\n";
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        conf += std::string("  ") + kind + "_temp_path " + prefix + "/temp/" + kind + ";\n";
    }
    conf += "  server {\n    listen 127.0.0.1:" + std::to_string(m_statPort) + ";\n";
    conf += "    location /stat { rtmp_stat all; }\n";
    conf += "    location /control { rtmp_control all; }\n  }\n}\n";
    return WriteTextFile(m_dir.File("nginx.conf"), conf);
}

bool RtmpServer::Launch() {
    const std::string prefix = m_dir.Path() + "/";
    m_process = ChildProcess::Start(
        {"nginx", "-p", prefix, "-c", m_dir.File("nginx.conf"), "-e", m_dir.File("error.log")}, {},
        m_dir.File("console.log"));
    return m_process && m_process->AwaitListening({m_port, m_statPort});
}

std::string RtmpServer::Url() const {
    return "rtmp://127.0.0.1:" + std::to_string(m_port);
}

std::string RtmpServer::StreamUrl(const std::string& stream) const {
    return Url() + "/live/" + stream;
}

std::string RtmpServer::StatUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_statPort) + "/stat";
}

std::string RtmpServer::FetchStats() const {
    httplib::Client client("127.0.0.1", m_statPort);
    client.set_connection_timeout(2);
    client.set_read_timeout(2);
    auto reply = client.Get("/stat");
    // A failed connection, a timeout and any status but 200 all give "", so IsPublishing then
    // answers false.
    return reply && reply->status == 200 ? reply->body : "";
}

bool RtmpServer::DropPublisher(const std::string& stream) const {
    httplib::Client client("127.0.0.1", m_statPort);
    client.set_connection_timeout(2);
    client.set_read_timeout(2);
    auto reply = client.Get("/control/drop/publisher?app=live&name=" + stream);
    return reply && reply->status == 200;
}

bool RtmpServer::IsPublishing(const std::string& stream) const {
    // rtmp_stat lists each stream as <stream><name>NAME</name>...<publishing/>...</stream>.
    const std::string stats = FetchStats();
    const size_t name = stats.find("<name>" + stream + "</name>");
    if (name == std::string::npos) {
        return false;
    }
    const size_t end = stats.find("</stream>", name);
    const size_t publishing = stats.find("<publishing/>", name);
    // The mark must lie before the end of this stream's entry. With the name at 100 and the end at
    // 240, a mark at 180 counts, while one at 300 belongs to a later stream.
    return publishing != std::string::npos && publishing < end;
}

void RtmpServer::Stop() {
    if (m_process) {
        m_process->Stop();
    }
}

bool RtmpServer::Restart() {
    // Ports and nginx.conf are kept, so URLs handed out earlier still hold after the restart.
    Stop();
    // The ports were ours a moment ago; nginx binds with SO_REUSEADDR, so a short
    // retry covers a listener that the kernel has not released yet.
    return WaitUntil([this] { return Launch(); }, kReadyTimeout);
}

void RtmpServer::Pause() {
    if (m_process) {
        // A stopped process keeps its connections open, and the kernel still completes new ones,
        // but nothing is read or answered: to a client the server seems to hang.
        m_process->Signal(SIGSTOP);
    }
}

void RtmpServer::Resume() {
    if (m_process) {
        m_process->Signal(SIGCONT);
    }
}

std::string RtmpServer::Log() const {
    return ReadTextFile(m_dir.File("console.log")) + ReadTextFile(m_dir.File("error.log"));
}

} // namespace zeltest
