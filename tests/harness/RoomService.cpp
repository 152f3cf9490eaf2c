/*
 * Starts the project's room service as a child process and hands out its address and files. Start
 * settles which program to run, then launches it on a port until it listens or the tries run out.
 * Accounts and records are files the caller names, while the request file and the log lie in the
 * object's private folder.
 */
#include "RoomService.h"

#include <cstdlib>
#include <iostream>

namespace zeltest {

namespace {

constexpr int kPortAttempts = 3;
const char* const kProgramName = "zel-roomservice";

} // namespace

std::string RoomService::DefaultProgram() {
    // A variable that is set but empty counts as unset. A value is taken without a test, so a
    // wrong path shows only when the launch fails.
    if (const char* chosen = std::getenv("ZEL_ROOMSERVICE"); chosen && *chosen) {
        return chosen;
    }
    const std::string beside = RunningProgramDir() + "/" + kProgramName;
    // The path contains a slash, so FindProgram checks just this file and does not search PATH.
    if (!FindProgram(beside).empty()) {
        return beside;
    }
#ifdef ZEL_BINARY_DIR
    return std::string(ZEL_BINARY_DIR) + "/bin/" + kProgramName;
#else
    return kProgramName;
#endif
}

std::unique_ptr<RoomService> RoomService::Start(const std::string& accountsFile,
                                                const std::string& recordsFile, int port,
                                                const std::string& program) {
    auto service = std::unique_ptr<RoomService>(new RoomService());
    // Launch passes this path on the command line, so it is set before the first try.
    service->m_recordsFile = recordsFile;
    const std::string path = program.empty() ? DefaultProgram() : program;
    // A fixed port gets one try, port 0 up to three, each with a newly picked port.
    for (int attempt = 0; attempt < (port ? 1 : kPortAttempts); ++attempt) {
        service->m_port = port ? port : FreeTcpPort();
        if (service->Launch(path, accountsFile)) {
            return service;
        }
    }
    std::cerr << "zeltest: " << path << " did not become ready:\n" << service->Log() << "\n";
    return nullptr;
}

RoomService::~RoomService() {
    Stop();
}

bool RoomService::Launch(const std::string& program, const std::string& accountsFile) {
    m_process =
        ChildProcess::Start({program, "--port", std::to_string(m_port), "--accounts", accountsFile,
                             "--records", m_recordsFile, "--requests", RequestsFile()},
                            {}, m_dir.File("roomservice.log"));
    return m_process && m_process->AwaitListening({m_port});
}

std::string RoomService::BaseUrl() const {
    return "http://" + Host();
}

std::string RoomService::Host() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

void RoomService::Stop() {
    if (m_process) {
        m_process->Stop();
    }
}

std::string RoomService::Log() const {
    return ReadTextFile(m_dir.File("roomservice.log"));
}

} // namespace zeltest
