#include "ui/main/PublishTexts.h"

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

std::string ShortAccountName(const std::string& account) {
    constexpr std::size_t kLongest = 13;
    constexpr std::size_t kKept = 10;
    return account.size() > kLongest ? account.substr(0, kKept) + "..." : account;
}
