#pragma once

#include "ChildProcess.h"
#include "TempDir.h"

#include <memory>
#include <string>

namespace zeltest {

// The project's local room service (build/bin/zel-roomservice) on 127.0.0.1: it answers
// login requests from an accounts file and appends usage-record posts to a JSON-lines file.
class RoomService {
public:
    // `program` "" finds zel-roomservice: $ZEL_ROOMSERVICE, then beside the running
    // program, then the build tree's bin/ folder.
    // `port` 0 picks a free one.
    static std::unique_ptr<RoomService> Start(const std::string& accountsFile,
                                              const std::string& recordsFile, int port = 0,
                                              const std::string& program = "");
    ~RoomService();
    RoomService(const RoomService&) = delete;
    RoomService& operator=(const RoomService&) = delete;

    int Port() const { return m_port; }
    // "http://127.0.0.1:PORT"
    std::string BaseUrl() const;
    // "127.0.0.1:PORT", the form of the login host setting.
    std::string Host() const;
    const std::string& RecordsFile() const { return m_recordsFile; }
    // Every login request the service answered, one JSON line each:
    // {"path":"/dev_wx/wpd/index.php","query":{"a":"getStream","id":...,"pwd":...,...}}
    // with the query values percent-decoded.
    std::string RequestsFile() const { return m_dir.File("requests.jsonl"); }
    pid_t Pid() const { return m_process ? m_process->Pid() : -1; }
    bool Running() { return m_process && m_process->Running(); }
    void Stop();
    std::string Log() const;

    static std::string DefaultProgram();

private:
    RoomService() = default;
    bool Launch(const std::string& program, const std::string& accountsFile);

    TempDir m_dir{"zelroom"};
    std::unique_ptr<ChildProcess> m_process;
    std::string m_recordsFile;
    int m_port = -1;
};

} // namespace zeltest
