/*
 * Turns the asynchronous mailbox session into blocking calls. Each call sends one request through
 * ask(), which waits for the reply in a batch of its own, then passes it to succeeded(), which
 * sets both the caller's error text and the cause kept for lastFailure(). The settings are read
 * only when a session is opened, while the observer and the protocol line handler carry over from
 * one transport to the next.
 */
#include "pop3/Pop3Client.h"
#include "pop3/Pop3Batch.h"

#include <limits>

namespace {

// One request, waited for.
template <typename Queue> Pop3Reply ask(MailboxTransport& session, Queue&& queue) {
    // The result of wait() is not needed: the batch holds a single request, ticket 0, whose reply
    // carries the outcome, and stays a failure if the session went before answering.
    Pop3Batch batch(session);
    queue(batch);
    batch.wait();
    return batch.takeReply(0);
}

} // namespace

Pop3Client::Pop3Client() : Pop3Client(std::make_unique<Pop3Session>()) {}

bool Pop3Client::succeeded(const Pop3Reply& reply, QString* error) {
    // Cleared first, so that a success wipes out the cause left by an earlier call.
    failure = {};
    if (!reply.ok()) {
        failure = TransferFailure::orReason(reply.failure, reply.error);
        if (error) {
            *error = reply.error;
        }
    }
    return reply.ok();
}

// For a reply the server gave as +OK but whose numbers cannot be used; succeeded() has just
// cleared the cause, so it is set again here.
void Pop3Client::setError(QString* error, const QString& text) {
    failure = TransferFailure::fromReason(text);
    if (error) {
        *error = text;
    }
}

Pop3Client::Pop3Client(std::unique_ptr<MailboxTransport> transport) {
    setTransport(std::move(transport));
}

Pop3Client::~Pop3Client() = default;

void Pop3Client::setTransport(std::unique_ptr<MailboxTransport> transport) {
    if (!transport) {
        transport = std::make_unique<Pop3Session>();
    }
    // The lines are read from the client's own member when they come, so
    // that a handler set later still gets them.
    transport->onProtocolLine = [this](const QString& line, bool outgoing) {
        if (onProtocolLine) {
            onProtocolLine(line, outgoing);
        }
    };
    transport->setObserver(observer);
    // The new transport is fully set up before this assignment destroys the earlier one, and with
    // it any session still under way.
    session_ = std::move(transport);
}

void Pop3Client::setObserver(TransferObserver* value) {
    observer = value;
    session_->setObserver(value);
}

// The throughput floor is not a setting of the client and keeps the default of Options.
MailboxTransport::Options Pop3Client::options() const {
    MailboxTransport::Options result;
    result.endpoint = endpoint;
    result.userName = userName;
    result.password = password;
    result.connectTimeoutMs = connectTimeoutMs;
    result.replyTimeoutMs = replyTimeoutMs;
    result.idleTimeoutMs = idleTimeoutMs;
    return result;
}

// The outcome reaches the callback only; lastFailure() is left as it was.
void Pop3Client::open(MailboxTransport::Callback done) {
    session_->open(options(), std::move(done));
}

bool Pop3Client::connected() const {
    return session_->isOpen();
}

bool Pop3Client::connect(QString* error) {
    if (session_->isOpen()) {
        failure = {};
        return true;
    }
    // A session opened or ended asynchronously and still under way is left
    // behind, as after a failure.
    session_->abandon();
    const MailboxTransport::Options settings = options();
    return succeeded(ask(*session_, [&](Pop3Batch& batch) { batch.open(settings); }), error);
}

bool Pop3Client::count(int* messages, QString* error) {
    const Pop3Reply reply = ask(*session_, [](Pop3Batch& batch) { batch.stat(); });
    if (!succeeded(reply, error)) {
        return false;
    }
    const qint64 value = reply.number(0);
    // Checked before the narrowing to int: "+OK 2 320" gives 2, while a count above 2147483647 is
    // reported as unreadable and *messages stays untouched.
    if (value < 0 || value > std::numeric_limits<int>::max()) {
        setError(error, QStringLiteral("réponse à STAT illisible : %1")
                            .arg(QString::fromUtf8(reply.statusLine)));
        return false;
    }
    *messages = int(value);
    return true;
}

bool Pop3Client::headers(int index, QByteArray* header, QString* error) {
    Pop3Reply reply = ask(*session_, [&](Pop3Batch& batch) { batch.top(index, 0); });
    if (!succeeded(reply, error)) {
        return false;
    }
    *header = std::move(reply.data);
    return true;
}

qint64 Pop3Client::size(int index, QString* error) {
    const Pop3Reply reply = ask(*session_, [&](Pop3Batch& batch) { batch.list(index); });
    if (!succeeded(reply, error)) {
        return -1;
    }
    // The first number is the message's index, the second its size: "+OK 3 1200" gives 1200.
    const qint64 value = reply.number(1);
    if (value < 0) {
        setError(error, QStringLiteral("réponse à LIST illisible : %1")
                            .arg(QString::fromUtf8(reply.statusLine)));
    }
    return value;
}

Pop3Client::Download Pop3Client::download(int index, QByteArray* message, QString* error) {
    // No size is announced, so the answer is bounded by maxUnannouncedMessage.
    Pop3Reply reply = ask(*session_, [&](Pop3Batch& batch) { batch.retrieve(index); });
    if (!succeeded(reply, error)) {
        return reply.refused() ? Download::Refused : Download::Failed;
    }
    *message = std::move(reply.data);
    return Download::Ok;
}

bool Pop3Client::deleteMessage(int index, QString* error) {
    return succeeded(ask(*session_, [&](Pop3Batch& batch) { batch.remove(index); }), error);
}

bool Pop3Client::disconnect(QString* error) {
    // Only a Closed session skips QUIT; one still opening gets it queued behind the login.
    if (session_->state() == MailboxTransport::State::Closed) {
        failure = {};
        return true;
    }
    return succeeded(ask(*session_, [](Pop3Batch& batch) { batch.quit(); }), error);
}

void Pop3Client::abandon() {
    session_->abandon();
}
