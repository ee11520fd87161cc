#include "bench/LinkTimeline.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

// A TLS 1.3 record that carries one HTTP/2 PING frame, or its acknowledgement: 5 bytes of header,
// the frame's 17, its content type's 1 and the tag's 16. Either end sends them on its own (the
// bandwidth-delay probe); they are neither a request nor a reply.
constexpr size_t PingRecord = 39;
// HTTP/2's control frames (pings, acknowledgements, window updates) ride records no larger; a
// request's headers, with its session's token, and its message make a larger one.
constexpr size_t ControlRecord = 64;

} // namespace

LinkTimeline LinkTimeline::of(Clock::time_point start, const std::vector<SlowLink::Passage> &passages,
                              std::vector<ServerCall> calls, Clock::time_point finished)
{
    const auto ms = [&](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - start).count(); };
    const auto lateness = [](const SlowLink::Passage &p) {
        return std::chrono::duration<double, std::milli>(p.delivered - p.due).count();
    };
    std::sort(calls.begin(), calls.end(), [](const ServerCall &a, const ServerCall &b) { return a.start < b.start; });
    // Each call's request: the last record beyond HTTP/2's control that the client sent between the
    // previous call's end and this one's start (before the first, the connection's opening).
    std::vector<const SlowLink::Passage *> requests;
    Clock::time_point previousEnd = start;
    for (const ServerCall &c : calls) {
        const SlowLink::Passage *request = nullptr;
        for (const SlowLink::Passage &p : passages)
            if (p.up && p.bytes > ControlRecord && p.read >= previousEnd && p.read <= c.start &&
                (!request || p.read > request->read))
                request = &p;
        if (!request)
            throw std::runtime_error("a call the link did not carry: " + c.method.toStdString());
        requests.push_back(request);
        previousEnd = c.end;
    }
    LinkTimeline t;
    for (size_t i = 0; i < calls.size(); ++i) {
        // Its reply: what the server sent from the call's start until the client's next call,
        // the last record to arrive being its trailers.
        const ServerCall &c = calls[i];
        const Clock::time_point next = i + 1 < calls.size() ? requests[i + 1]->read : finished;
        const SlowLink::Passage *reply = nullptr;
        for (const SlowLink::Passage &p : passages)
            if (!p.up && p.bytes != PingRecord && p.read >= c.start && p.read < next &&
                (!reply || p.delivered > reply->delivered))
                reply = &p;
        if (!reply)
            throw std::runtime_error("a reply the link did not carry: " + c.method.toStdString());
        const double after = std::max(0.0, ms(next) - ms(reply->delivered));
        t.steps.push_back({c.method, ms(requests[i]->read), ms(c.start), ms(c.end), ms(reply->delivered), after});
        t.late += lateness(*requests[i]) + lateness(*reply);
        t.serverWork += ms(c.end) - ms(c.start);
        t.clientWork += after;
    }
    if (!t.steps.empty())
        t.connected = t.steps.front().sent;
    return t;
}

void LinkTimeline::print() const
{
    std::printf("  timeline, ms from the login's start:\n");
    std::printf("    %-22s %8s %8s %8s %9s %12s\n", "call", "sent", "server", "to", "reply in", "client after");
    std::printf("    %-22s %8.1f %8s %8s %9s %12s\n", "(connection opened)", connected, "", "", "", "");
    for (const Step &s : steps)
        std::printf("    %-22s %8.1f %8.1f %8.1f %9.1f %12.1f\n", qPrintable(s.method), s.sent, s.serverStart,
                    s.serverEnd, s.replied, s.clientAfter);
}
