#pragma once

#include "ChildProcess.h"
#include "TempDir.h"

#include <memory>
#include <string>

namespace zeltest {

// nginx with its RTMP module on 127.0.0.1, in the foreground and as one process
// (`daemon off; master_process off;`), with its own prefix, configuration and logs in a
// private folder. RTMP application "live" (live on, record off); a statistics page
// (rtmp_stat all) and the control page (rtmp_control all) on a second port. nginx-rtmp's
// own defaults otherwise (its ping: a dead publisher holds its name for a minute and more).
class RtmpServer {
public:
    // `port` 0 picks a free one (the statistics port is always a free one).
    static std::unique_ptr<RtmpServer> Start(int port = 0);
    ~RtmpServer();
    RtmpServer(const RtmpServer&) = delete;
    RtmpServer& operator=(const RtmpServer&) = delete;

    int Port() const { return m_port; }
    // "rtmp://127.0.0.1:PORT"
    std::string Url() const;
    // "rtmp://127.0.0.1:PORT/live/STREAM"
    std::string StreamUrl(const std::string& stream) const;
    // "http://127.0.0.1:STATPORT/stat": the XML statistics page.
    std::string StatUrl() const;
    int StatPort() const { return m_statPort; }
    // The statistics page's text ("" when it cannot be fetched).
    std::string FetchStats() const;
    // True when the statistics page lists `stream` in application "live" as publishing.
    bool IsPublishing(const std::string& stream) const;
    // Ends the publisher of `stream` from the server's side (rtmp_control); true when dropped.
    bool DropPublisher(const std::string& stream) const;

    pid_t Pid() const { return m_process ? m_process->Pid() : -1; }
    bool Running() { return m_process && m_process->Running(); }
    void Stop();
    // Stops and starts again on the same ports; false when it does not come back.
    bool Restart();
    // SIGSTOP / SIGCONT: the server holds its connections but answers nothing.
    void Pause();
    void Resume();
    std::string Log() const;

private:
    RtmpServer() = default;
    bool WriteConfig() const;
    bool Launch();

    TempDir m_dir{"zelrtmp"};
    std::unique_ptr<ChildProcess> m_process;
    int m_port = -1;
    int m_statPort = -1;
};

} // namespace zeltest
