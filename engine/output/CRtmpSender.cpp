/*
 * Runs a broadcast's connection on one thread: Run connects, then alternates between SendLoop,
 * which moves packets from the queue to the output, and Reconnect, until a stop or until the
 * attempts run out. The stop request m_cancel is polled by the loops here, and m_ended decides
 * whether Stop or Finish owns the terminal status. An outage ends when a write has put out bytes,
 * not when the connect succeeds. OnRate has to come before Start, which creates the rate
 * controller only if that callback is set.
 */
#include "output/CRtmpSender.h"

#include "output/CPathProbe.h"
#include "platform/ProgramThread.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <netdb.h>

extern "C" {
#include <libavutil/error.h>
}

namespace rtmpcastrel {

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The address the host name resolves to, as text (empty when it does not resolve).
std::string Resolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) {
        return {};
    }
    char text[INET6_ADDRSTRLEN] = {};
    // Just the first address of the list is turned into text; NI_NUMERICHOST keeps this from
    // becoming a reverse lookup.
    getnameinfo(result->ai_addr, result->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
    freeaddrinfo(result);
    return text;
}

} // namespace

CRtmpSender::CRtmpSender(CEventNotifier& notifier, std::shared_ptr<CSendQueue> queue,
                         std::function<void()> requestKeyFrame, std::function<void()> onTerminal)
    : m_notifier(notifier), m_queue(std::move(queue)),
      m_requestKeyFrame(std::move(requestKeyFrame)), m_onTerminal(std::move(onTerminal)) {}

CRtmpSender::~CRtmpSender() {
    Stop();
}

void CRtmpSender::Start(const SenderSettings& settings, const AVCodecParameters* video,
                        const AVCodecParameters* audio) {
    m_settings = settings;
    // The parameters are kept as pointers and used again at each reconnection, so they must
    // outlive the sender thread.
    m_video = video;
    m_audio = audio;
    m_output.SetDestination(settings.target, settings.caFile);
    m_startTime = Clock::now();
    m_policy.SetLimit(settings.reconnectLimit);
    if (settings.videoRate > 0 && m_onRate) {
        m_rate.emplace(settings.videoRate);
    }
    // Started last, since Run reads the members set above without a lock.
    m_thread = StartProgramThread("eng-send", [this] { Run(); });
}

bool CRtmpSender::Stop() {
    // The flag goes first: closing the queue wakes a waiting Pop, and SendLoop then finds m_cancel
    // set and leaves.
    m_cancel = true;
    m_queue->Close();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // The exchange gives false to one caller only, Stop or Finish, so the terminal status has a
    // single owner. A second Stop, such as the destructor's, returns false.
    return !m_ended.exchange(true);
}

std::string CRtmpSender::Url() const {
    return m_settings.target.OpenUrl(m_settings.application, m_settings.stream);
}

void CRtmpSender::Finish(const char* status) {
    if (m_ended.exchange(true)) {
        return; // Stop came first: the manager reports Closed
    }
    m_notifier.Status(status);
    m_onTerminal();
}

// Sleeps in slices of at most 20 ms, so that a stop is noticed after about one slice.
bool CRtmpSender::Sleep(std::chrono::milliseconds duration) {
    const auto until = Clock::now() + duration;
    while (!m_cancel && Clock::now() < until) {
        std::this_thread::sleep_for(
            std::min<Clock::duration>(std::chrono::milliseconds(20), until - Clock::now()));
    }
    return !m_cancel;
}

// Only a failed first connect ends the broadcast here; a failed later one returns false and
// Reconnect decides whether to go on.
bool CRtmpSender::Connect(bool first) {
    const auto started = Clock::now();
    const std::string address = Resolve(m_settings.target.host);
    const int64_t dnsMs = MsSince(started);
    const int result = m_output.Open(Url(), m_video, m_audio, m_settings.frameRate, &m_cancel,
                                     m_settings.application, m_settings.stream);
    if (result < 0) {
        if (first && !m_cancel) {
            ReportTlsRefusal();
            // nginx refuses a name in use with NetStream.Publish.BadName; libavformat turns
            // that into EPERM.
            Finish(result == AVERROR(EPERM) ? "NetStream.Publish.PublisherExists"
                                            : "NetConnection.Connect.Failed");
        }
        return false;
    }
    // Restart comes before the request: in the other order it could throw away the very key frame
    // that was asked for.
    m_queue->Restart();
    m_requestKeyFrame();
    StartAdapting();
    if (first) {
        m_notifier.Status("NetConnection.Connect.Success");
    }
    m_notifier.EventText("RtmpSerIP", address);
    m_notifier.EventInt("DNSAnylzeTime", dnsMs);
    // The first connect is timed from Start, a later one from the beginning of this attempt, so
    // the outage before it is not included.
    m_notifier.EventInt("ConnUntilSuccessTime", MsSince(first ? m_startTime : started));
    return true;
}

// Before the failure status, so that the presenter's notice can name the reason.
void CRtmpSender::ReportTlsRefusal() {
    const PublishTarget& target = m_settings.target;
    const std::string& reason = m_output.TlsRefusal();
    if (!reason.empty()) {
        std::fprintf(stderr, "RtmpCastrel: %s refused over TLS: %s\n", target.Label().c_str(),
                     reason.c_str());
        m_notifier.EventText("TlsRefused", reason);
    }
}

bool CRtmpSender::Reconnect() {
    // A probe no longer than the kernel's first SYN retransmission: each one sends its own.
    constexpr auto kProbeWait = std::chrono::milliseconds(500);
    m_policy.BeginOutage(Clock::now());
    m_notifier.EventText("cmd", "OnReconnecting");
    // A copy, taken after Run closed the output: each probe asks about the link that died,
    // whatever Connect does to the output meanwhile.
    const LinkEndpoints dead = m_output.Endpoints();
    while (m_policy.MayTry() && !m_cancel) {
        // Nothing queued for the dead connection is sent on the next; audio would pile up.
        m_queue->Restart();
        const bool reached = CPathProbe::Reaches(dead, kProbeWait, m_cancel);
        if (reached) {
            m_policy.Reached(Clock::now());
            if (Connect(false)) {
                m_notifier.EventInt("ReconnTimes", ++m_figures.reconnections);
                return true;
            }
        }
        if (m_cancel) {
            break;
        }
        // Failed doubles the delay before it is used, so a refusal at the first attempt waits 500
        // ms, not 250. Silent probes double it too: after three of them a refusal waits 4 s.
        m_policy.Failed();
        // A silent path was just waited for; a server that answered and refused gets time.
        if (reached && !Backoff(m_policy.Delay())) {
            break;
        }
    }
    return false;
}

bool CRtmpSender::Backoff(std::chrono::milliseconds delay) {
    const auto until = Clock::now() + delay;
    while (Clock::now() < until) {
        // What is made meanwhile has no connection to go to: not a congestion drop.
        m_queue->Restart();
        const auto step = std::min<Clock::duration>(std::chrono::milliseconds(250),
                                                    until - Clock::now());
        if (!Sleep(std::chrono::duration_cast<std::chrono::milliseconds>(step))) {
            return false;
        }
    }
    return true;
}

// Called after each write that put out bytes, so it must bear repetition: the start is announced
// once, as publishStartMs is no longer negative afterwards, and EndOutage returns -1 when no
// outage is on.
void CRtmpSender::MediaFlows() {
    if (m_figures.publishStartMs < 0) {
        m_figures.publishStartMs = MsSince(m_startTime);
        m_notifier.Status("NetStream.Publish.Start");
    }
    if (m_policy.EndOutage(Clock::now()) >= 0) {
        m_notifier.EventText("cmd", "OnReconnected");
    }
}

void CRtmpSender::Run() {
    if (!Connect(true)) {
        return;
    }
    for (;;) {
        SendLoop();
        if (m_cancel) {
            m_output.Close(true);
            return;
        }
        m_output.Close(false);
        if (!Reconnect()) {
            // After a stop the terminal status belongs to the caller of Stop.
            if (!m_cancel) {
                Finish("NetConnection.Connect.Closed");
            }
            return;
        }
    }
}

void CRtmpSender::StartAdapting() {
    LinkLoad load;
    // Adapt works with differences, so each connection needs its own starting count; the old
    // connection's would give a meaningless first difference.
    m_lastAcked = m_output.Load(&load) ? load.acked : 0;
    m_lastObserved = Clock::now();
}

void CRtmpSender::Adapt() {
    const auto now = Clock::now();
    LinkLoad load;
    // When no load can be read, m_lastObserved stays as it was, and the next reading covers the
    // longer time.
    if (!m_rate || now - m_lastObserved < std::chrono::milliseconds(250) || !m_output.Load(&load)) {
        return;
    }
    const int64_t elapsedMs = MsSince(m_lastObserved);
    const auto acked = static_cast<int64_t>(load.acked - m_lastAcked);
    m_lastAcked = load.acked;
    m_lastObserved = now;
    // Data waits both in the link and in m_queue; the controller is given the sum.
    const int64_t waiting = load.waiting + static_cast<int64_t>(m_queue->QueuedBytes());
    if (const int32_t rate = m_rate->Observe(acked, elapsedMs, waiting)) {
        // The callback hears 0 while the controller is not capped; the event carries the rate in
        // either case.
        m_onRate(m_rate->Capped() ? rate : 0);
        m_notifier.EventInt("VideoRate", rate);
    }
}

void CRtmpSender::SendLoop() {
    int64_t secondBytes = 0;
    auto secondStart = Clock::now();
    while (!m_cancel) {
        // The time-out keeps the stall check, Adapt and the rate report going when no packet
        // comes.
        std::optional<MediaPacket> packet = m_queue->Pop(std::chrono::milliseconds(100));
        const int written = packet ? m_output.Write(*packet) : 0;
        if (written < 0 || m_output.Stalled()) {
            return; // broken, or dead without a word; the caller reconnects
        }
        if (written > 0) {
            secondBytes += int64_t(packet->bytes);
            if (packet->video) {
                ++m_figures.sentVideoFrames;
            }
            MediaFlows();
        }
        Adapt();
        if (Clock::now() - secondStart >= std::chrono::seconds(1)) {
            // Reported in bits: 312,500 bytes give 2,500,000. The count starts anew after each
            // report and with each connection.
            m_notifier.SendRate(static_cast<int32_t>(secondBytes * 8));
            secondBytes = 0;
            secondStart = Clock::now();
        }
    }
}

} // namespace rtmpcastrel
