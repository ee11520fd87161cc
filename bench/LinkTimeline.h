#pragma once

#include "tests/support/SlowLink.h"

#include <QString>
#include <vector>

// Where the time of one run through a SlowLink went, call by call: when the client sent each
// call, when the server began and ended it, when the reply's last byte reached the client, and
// the client's own work before its next call. The calls are taken to run one after another, as
// the screens make them.
struct LinkTimeline {
    using Clock = SlowLink::Clock;
    struct ServerCall {
        QString method;
        Clock::time_point start, end;
    };
    struct Step {
        QString method;
        double sent = 0, serverStart = 0, serverEnd = 0, replied = 0, clientAfter = 0; // ms from the start
    };

    double connected = 0;  // ms from the start to the first call sent: TCP, TLS and HTTP/2's settings
    double late = 0;       // ms the link delivered later than the line it models, on the way of the steps
    double serverWork = 0; // ms of the calls' own work on the server
    double clientWork = 0; // ms of the client's work between a reply and its next call, and after the last
    std::vector<Step> steps;

    // `finished`: when the client was done with the last reply (the grid painted).
    static LinkTimeline of(Clock::time_point start, const std::vector<SlowLink::Passage> &passages,
                           std::vector<ServerCall> calls, Clock::time_point finished);
    void print() const;
};
