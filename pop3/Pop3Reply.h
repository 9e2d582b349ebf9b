#pragma once

#include "net/TransferFailure.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// The answer to one POP3 request, as the session hands it to the request's
// callback.
//
// Ok: the server said +OK; data holds the lines of a multi-line answer
// (TOP, RETR, CAPA) with the server's added dots taken off and the final
// "." left out, every other byte as it came, line ends included.
// Refused: the server said -ERR to this command; only this request failed,
// and a session that was open stays open.
// Failed: no answer came (time-out, connection lost or dropped, stop asked,
// session abandoned or not open); the session is over, ended without QUIT.
// error is empty for Ok and says why, in French, otherwise; failure gives
// the same as a cause for the boxes (None for Ok).
struct Pop3Reply {
    enum class Status { Ok, Refused, Failed };

    Status status = Status::Failed;
    QByteArray statusLine; // "+OK ..." or "-ERR ...", without its line end
    QByteArray data;
    QString error;
    TransferFailure failure;

    bool ok() const { return status == Status::Ok; }
    bool refused() const { return status == Status::Refused; }
    bool failed() const { return status == Status::Failed; }

    // The number at a place among the words after "+OK" (from 0), -1 when
    // there is none: STAT's count is number(0), LIST i's size number(1).
    qint64 number(int place) const {
        const QByteArrayList words = statusLine.simplified().split(' ');
        bool valid = false;
        const qint64 value = words.value(place + 1).toLongLong(&valid);
        return ok() && valid && value >= 0 ? value : -1;
    }
};
