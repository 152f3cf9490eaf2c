#pragma once

#include <string>

// The broadcast clock's text for a number of seconds since connecting: "hh:mm:ss", each part
// at least two digits ("00:00:59", "01:00:00", "100:00:00").
std::u16string PublishClockText(int seconds);

// The main window's notice while the engine reconnects, with the outage's length so far
// ("网络中断，正在重新连接… 已中断 00:00:12").
std::u16string OutageNoticeText(int seconds);

// The account name as the main window shows it: whole up to 13 bytes, else as many of its
// first 10 bytes as end on a character boundary of the ANSI charset, followed by "...".
// Bytes of the ANSI text, as stored.
std::string ShortAccountName(const std::string& account);
