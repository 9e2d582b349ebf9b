#pragma once

#include "net/TransferObserver.h"

#include <vector>

// Remembers the progress a client reports, and asks it to stop once the
// count passes stopAbove.
class RecordingObserver : public TransferObserver {
public:
    void workBegin(qint64 expected) override { begins.push_back(expected); }
    bool work(qint64 countSoFar) override {
        counts.push_back(countSoFar);
        return stopAbove < 0 || countSoFar <= stopAbove;
    }
    void workEnd() override { ++ends; }

    std::vector<qint64> begins;
    std::vector<qint64> counts;
    int ends = 0;
    qint64 stopAbove = -1; // work() asks to stop once the count passes it
};
