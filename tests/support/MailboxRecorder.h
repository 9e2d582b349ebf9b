#pragma once

#include "pop3/MailboxTransport.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Drives any MailboxTransport through one run of requests, the way the
// reception queues them (all at once, behind the login), and records what
// the mailbox answered: what the tests compare between the network session
// and the mailbox in memory, so that the one the reception's tests use
// promises no more than the one it meets.
class MailboxRecorder {
public:
    enum class Verb { Stat, Uidl, Top, List, Retrieve, Remove, Noop, Quit };
    // index: the message number; for Uidl the count STAT gives; for Retrieve
    // size is what LIST gives.
    struct Request {
        Verb verb;
        int index = 0;
        qint64 size = -1;
    };

    struct Record {
        // One letter a request, the login first: o Ok, r Refused, f Failed,
        // ? never answered, ! answered more than once.
        std::string statuses;
        // For each request, what an Ok answer holds: the numbers of STAT and
        // LIST, the data of TOP, RETR and UIDL; empty otherwise.
        std::vector<std::string> answers;
        // The requests (the login being 0) in the order they were answered.
        std::vector<int> order;
        bool closed = false;
        // The messages still on the server, by number: the caller fills it
        // from what the mailbox kept.
        std::vector<int> left;

        bool operator==(const Record& other) const = default;
    };

    // Opens the mailbox with options, queues the requests at once and lets
    // the event loop run until each has been answered. A mailbox without
    // time-outs that holds an answer is told so by stalled, asked whenever
    // the event loop is about to wait: the run then abandons the session, as
    // the network one gives up on a silent server. A run that is still not
    // answered after patienceMs ends, its missing answers marked "?".
    static Record run(MailboxTransport& mailbox, const MailboxTransport::Options& options,
                      const std::vector<Request>& requests,
                      const std::function<bool()>& stalled = {});

    static constexpr int patienceMs = 20000;
};

void PrintTo(const MailboxRecorder::Record& record, std::ostream* os);
