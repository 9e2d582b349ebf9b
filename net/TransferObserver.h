#pragma once

#include <QtGlobal>

// What a mail client reports while it moves bytes: the start of a transfer
// step with the byte count it expects (0 when it does not know), the count
// so far, and the end. work() returning false asks the client to abort the
// running call, which then fails like any transfer error.
class TransferObserver {
public:
    virtual ~TransferObserver() = default;
    virtual void workBegin(qint64 expected) = 0;
    virtual bool work(qint64 countSoFar) = 0;
    virtual void workEnd() = 0;
};
