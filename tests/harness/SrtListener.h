#pragma once

#include "ChildProcess.h"
#include "TempDir.h"

#include <memory>
#include <string>

namespace zeltest {

// srt-live-transmit (Debian's srt-tools) listening for one SRT caller on 127.0.0.1 and writing
// what it receives to a file, as it came (MPEG-TS from the engine).
class SrtListener {
public:
    // `passphrase` "" for no encryption. `port` 0 picks a free one. nullptr (reason on
    // stderr) when srt-live-transmit is missing or does not bind its port.
    static std::unique_ptr<SrtListener> Start(const std::string& passphrase, int port = 0);
    ~SrtListener();
    SrtListener(const SrtListener&) = delete;
    SrtListener& operator=(const SrtListener&) = delete;

    int Port() const { return m_port; }
    // The file the received bytes go to.
    std::string Output() const { return m_dir.File("received.ts"); }
    pid_t Pid() const { return m_process ? m_process->Pid() : -1; }
    void Stop();
    std::string Log() const { return ReadTextFile(m_dir.File("srt.log")); }

private:
    SrtListener() = default;
    bool Launch(const std::string& program, const std::string& passphrase);

    TempDir m_dir{"zelsrt"};
    std::unique_ptr<ChildProcess> m_process;
    int m_port = -1;
};

} // namespace zeltest
