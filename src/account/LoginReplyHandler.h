#pragma once

#include <functional>
#include <string>

// The handling of the login service's reply: the outcome's message box (caption "提示",
// shown on the calling thread), the account file, the login usage record for a failed
// attempt, and for a completed login the mapping of the reply into TheVideoParam and
// TheUserSettings. Runs on the login worker thread; the records have no lock because nothing
// else uses them while a login is in flight (no broadcast, main window hidden).
class LoginReplyHandler {
public:
    enum class Outcome {
        Failed,    // the login window stays for another try
        Completed, // the caller finishes the login (record with AuthRes 1, hand-over)
        Abandoned, // the login window went away while a box was up: nothing more was done
    };

    // Shows an outcome's text in a modal box with the caption "提示"; false when the login has
    // been abandoned meanwhile, and the handling then returns at once.
    using ShowMessageFn = std::function<bool(const std::u16string& text)>;

    explicit LoginReplyHandler(ShowMessageFn showMessage);

    // `account` as typed; `rememberedPassword` is stored as USERPWD on success ("" after a
    // command-line login). Neither is used once the login has been abandoned.
    Outcome OnResponse(const std::string& reply, const std::string& account,
                       const std::string& rememberedPassword) const;

    // A reply that is not the service's JSON (cut short, not parsing completely): the failure
    // text, a failed login record, and the room and the account file as they were.
    Outcome OnUnreadableReply() const;

private:
    ShowMessageFn m_showMessage;
};
