#pragma once

#include "pop3/MailboxTransport.h"
#include "pop3/Pop3Reply.h"

#include <QPointer>
#include <functional>
#include <memory>

// Requests queued on a session together, and their replies kept in order.
// Each call queues its command at once and returns its ticket, the place of
// its reply in the batch (from 0); on a pipelining server the commands queued
// in a row leave in a few writes and the server answers them back to back.
// A reception goes, for example:
//
//   Pop3Batch scan(session);
//   for (int i = 1; i <= count; ++i) {
//       scan.top(i);   // ticket 2 * (i - 1)
//       scan.list(i);  // ticket 2 * (i - 1) + 1
//   }
//   scan.wait(&error);                   // both answers of every message
//
//   Pop3Batch fetch(session);
//   for (int i : wanted) {
//       fetch.retrieve(i, -1, [&, i](const Pop3Reply& reply) {
//           if (reply.ok() && store(reply.data)) {
//               fetch.remove(i);             // queued behind the other RETRs
//           }
//       });
//   }
//   fetch.wait(&error);
//   session.quit(...);                   // or Pop3Client::disconnect()
//
// A request with a handler gives its reply to the handler, and the batch
// keeps that reply without its data, so that the messages of a long run do
// not pile up; one without keeps the whole reply. Handlers are called as the
// session calls callbacks (see MailboxTransport), and may queue more requests on
// the batch, which wait() then waits for too.
//
// wait() runs a local event loop, so windows keep painting, until every
// request of the batch is answered. It returns false, with the reason of the
// first failure in *error, when a request Failed (the session is then over)
// or the session was destroyed meanwhile; refusals (-ERR) are in the replies
// only. The batch may go before its replies have come: they are then dropped.
class Pop3Batch {
public:
    using Handler = MailboxTransport::Callback;
    using Callback = MailboxTransport::Callback;

    explicit Pop3Batch(MailboxTransport& session);

    int open(const MailboxTransport::Options& options, Handler handler = {});
    int stat(Handler handler = {});
    int top(int index, int lines = 0, Handler handler = {});
    int list(int index, Handler handler = {});
    int retrieve(int index, qint64 announcedSize = -1, Handler handler = {});
    int remove(int index, Handler handler = {});
    int noop(Handler handler = {});
    int quit(Handler handler = {});

    int size() const;
    bool finished() const;
    // Failed with "sans réponse" until answered.
    const Pop3Reply& reply(int ticket) const;
    Pop3Reply takeReply(int ticket);
    bool wait(QString* error = nullptr);

private:
    struct State;
    using Send = std::function<void(MailboxTransport& session, Callback done)>;
    Callback record(Handler handler);
    int issue(Handler handler, const Send& send);

    QPointer<MailboxTransport> session;
    std::shared_ptr<State> state;
};
