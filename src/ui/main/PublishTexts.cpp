#include "ui/main/PublishTexts.h"

#include "net/TextHelpers.h"

#include <cstdio>

std::u16string PublishClockText(int seconds) {
    int hours = 0;
    int minutes = 0;
    if (seconds >= 60) {
        hours = seconds / 3600;
        minutes = (seconds / 60) % 60;
        seconds %= 60;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", hours, minutes, seconds);
    const std::string narrow = text;
    return std::u16string(narrow.begin(), narrow.end());
}

std::u16string OutageNoticeText(int seconds) {
    return u"网络中断，正在重新连接… 已中断 " + PublishClockText(seconds);
}

namespace {

// A prefix ends on a character boundary of the ANSI charset when it converts to wide text and
// back unchanged: half a character becomes U+FFFD and does not come back as itself.
bool EndsOnCharacter(const std::string& prefix) {
    return UnicodeToAnsi(AnsiToUnicode(prefix)) == prefix;
}

} // namespace

std::string ShortAccountName(const std::string& account) {
    constexpr std::size_t kLongest = 13;
    constexpr std::size_t kKept = 10;
    if (account.size() <= kLongest) {
        return account;
    }
    std::size_t kept = kKept;
    while (kept > 0 && !EndsOnCharacter(account.substr(0, kept))) {
        --kept;
    }
    return account.substr(0, kept) + "...";
}
