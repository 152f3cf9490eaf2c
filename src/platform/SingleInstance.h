#pragma once

#include <functional>
#include <string>
#include <thread>

// One running program per user and files folder. The first start holds an advisory lock on
// FOLDER/KEY.lock for its whole life and listens on the local socket FOLDER/KEY.sock; a later
// start finds the lock taken, hands its message over the socket and ends. A socket left by a
// crashed program is taken over (its lock died with it). The folder must belong to the user
// and be closed to everybody else, and both ends check that the peer runs as the same user:
// another user's socket is never used, and another user cannot hand anything over.
class SingleInstance {
public:
    enum class Role {
        Primary,    // this process runs the program; Listen() takes the messages of later starts
        HandedOver, // another process runs it and has received the message
        Failed      // neither: failure says why
    };

    SingleInstance(std::string folder, std::string key);
    ~SingleInstance(); // stops listening, removes socket and lock file, releases the lock
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Role Claim(const std::string& message, std::string& failure);
    // Primary only: each message of a later start is given to onMessage on a thread of its own.
    void Listen(std::function<void(std::string)> onMessage);
    // Ends listening (the lock stays held until destruction).
    void StopListening();

    // Messages longer than this are refused.
    static constexpr std::size_t kMaxMessageBytes = 64 * 1024;

private:
    bool LockFileIsCurrent() const;
    bool BecomePrimary(std::string& failure);
    bool HandOver(const std::string& message, std::string& failure) const;
    void Serve();
    void ServeOne(int connection) const;

    std::string m_folder;
    std::string m_lockPath;
    std::string m_socketPath;
    int m_lockFd = -1;
    int m_listenFd = -1;
    int m_stopFd = -1; // an eventfd that ends the listening thread
    std::function<void(std::string)> m_onMessage;
    std::thread m_listener;
};

// The per-user folder for the lock and the socket: $XDG_RUNTIME_DIR/zelcast, else (unset, or
// not usable) /tmp/zelcast-UID; created with mode 0700 when missing. "" with failure set when
// neither is a directory of this user closed to others (such a folder is never used).
std::string InstanceFolder(std::string& failure);
// Checks (or creates) folder as one that only this user can enter.
bool PrepareOwnFolder(const std::string& folder, std::string& failure);
// A short stable name for a files folder, the same for every path that leads to it.
std::string InstanceKey(const std::string& filesDir);
