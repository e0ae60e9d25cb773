#pragma once

#include "live/LiveCounters.h"

// What the model report reads from the live test: its counters and the confidence threshold now set.
class LiveSessionSource
{
public:
    virtual ~LiveSessionSource() = default;
    virtual LiveCounters liveCounters() const = 0;
    virtual double confidenceThreshold() const = 0;
};
