#pragma once

#include <string>

namespace zeltest {

// What a hostile RTMP server sends to make its client hold much for little: a Set Chunk Size
// of 128, then the first chunk of a 64 KiB message on each of `streams` chunk streams (from
// 64 on), none of them ever finished: 142 bytes a stream, and a client that keeps every
// message begun holds a page or more for each. Injected into a real server's stream by
// FaultProxy::InjectAfterHandshake or InjectNow.
std::string RtmpChunkStreamFlood(int streams);

} // namespace zeltest
