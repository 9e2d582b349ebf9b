#include "pop3/Pop3Session.h"
#include "net/TransferFailure.h"
#include "net/TransferObserver.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <utility>

namespace {

// Qt reads no more than this ahead of us, so that a fast server cannot fill
// the memory while the callbacks are busy.
constexpr qint64 readAhead = 256 * 1024;
// Beyond these a count or a size changes nothing but overflows.
constexpr int maxCountedMessages = 100 * 1000 * 1000;
constexpr qint64 largestAnnouncedSize = qint64(1) << 50;

QString protocolText(const QByteArray& line) {
    return QString::fromUtf8(line);
}

} // namespace

Pop3Session::Pop3Session(QObject* parent)
    : MailboxTransport(parent),
      clock([this](Pop3AnswerClock::Expiry expiry) { onTimeout(expiry); }),
      requests([this](const QByteArray& line) { logLine(line, true); }),
      callouts(this, [this] { turn(); }) {}

Pop3Session::~Pop3Session() {
    callouts.clear();
    closeSocket();
}

void Pop3Session::setObserver(TransferObserver* value) {
    observer = value;
}

Pop3Session::State Pop3Session::state() const {
    if (state_ != State::Closed && quitting) {
        return State::Closing;
    }
    return state_;
}

int Pop3Session::replyTimeout() const {
    return qMax(1, options.replyTimeoutMs < 0 ? options.idleTimeoutMs : options.replyTimeoutMs);
}

// ---------------------------------------------------------------- requests

void Pop3Session::open(const Options& value, Callback done) {
    if (const QString reason = openRefusal(value); !reason.isEmpty()) {
        failLater(std::move(done), reason);
        return;
    }
    if (value.endpoint.security != ServerEndpoint::Security::None && !QSslSocket::supportsSsl()) {
        failLater(std::move(done), ServerEndpoint::secureFailure(
                                       QStringLiteral("TLS indisponible sur cette machine")));
        return;
    }
    options = value;
    words.setEndpoint(options.endpoint);
    closedReason.clear();
    state_ = State::Opening;
    quitting = false;
    opened = std::move(done);
    login.start(options);
    requests.setTimes(replyTimeout(), qMin(quitTimeoutMs, replyTimeout()),
                      options.floorBytesPerSecond);
    input.clear();

    socket = new QSslSocket(this);
    socket->setReadBufferSize(readAhead);
    QObject::connect(socket, &QAbstractSocket::connected, this, &Pop3Session::onConnected);
    QObject::connect(socket, &QIODevice::readyRead, this, &Pop3Session::onReadyRead);
    QObject::connect(socket, &QAbstractSocket::disconnected, this, &Pop3Session::connectionLost);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, this, &Pop3Session::onSocketError);
    QObject::connect(socket, &QSslSocket::encrypted, this, &Pop3Session::onEncrypted);
    if (options.endpoint.security != ServerEndpoint::Security::None) {
        socket->setSslConfiguration(tls.configuration());
    }
    clock.startWait(options.connectTimeoutMs);
    switch (options.endpoint.security) {
    case ServerEndpoint::Security::None:
    case ServerEndpoint::Security::StartTls:
        socket->connectToHost(options.endpoint.host, quint16(options.endpoint.port));
        break;
    case ServerEndpoint::Security::Implicit:
        // The host name given here is the one the certificate must name.
        socket->connectToHostEncrypted(options.endpoint.host, quint16(options.endpoint.port));
        break;
    }
}

void Pop3Session::stat(Callback done) {
    enqueue("STAT", false, std::move(done));
}

void Pop3Session::top(int index, int lines, Callback done) {
    enqueue("TOP " + QByteArray::number(index) + ' ' + QByteArray::number(lines), true,
            std::move(done), maxHeaderAnswer);
}

void Pop3Session::list(int index, Callback done) {
    enqueue("LIST " + QByteArray::number(index), false, std::move(done));
}

void Pop3Session::uidl(int messages, Callback done) {
    enqueue("UIDL", true, std::move(done),
            shortAnswerLimit + uidlBytesPerMessage * qBound(0, messages, maxCountedMessages));
}

// The size is the server's word: a huge one must not overflow the bound.
void Pop3Session::retrieve(int index, qint64 announcedSize, Callback done) {
    const qint64 size = qMin(announcedSize, largestAnnouncedSize);
    enqueue("RETR " + QByteArray::number(index), true, std::move(done),
            size < 0 ? maxUnannouncedMessage : shortAnswerLimit + 2 * size, size);
}

void Pop3Session::remove(int index, Callback done) {
    enqueue("DELE " + QByteArray::number(index), false, std::move(done));
}

void Pop3Session::noop(Callback done) {
    enqueue("NOOP", false, std::move(done));
}

void Pop3Session::quit(Callback done) {
    enqueue("QUIT", false, std::move(done));
}

void Pop3Session::abandon() {
    fail(QStringLiteral("session POP3 abandonnée"));
}

// limit bounds the answer; its deadline counts deadlineBytes, or the limit.
void Pop3Session::enqueue(QByteArray line, bool multiLine, Callback done, qint64 limit,
                          qint64 deadlineBytes) {
    if (state_ == State::Closed || quitting) {
        // After a failure its reason says more than the missing session.
        if (closedReason.isEmpty()) {
            failLater(std::move(done), QStringLiteral("pas de session POP3 ouverte"));
        } else {
            failLater(std::move(done), closedReason, closedFailure);
        }
        return;
    }
    if (requests.push(std::move(line), multiLine, std::move(done), limit, deadlineBytes).quit) {
        quitting = true;
    }
    callouts.schedule();
}

// ---------------------------------------------------------------- writing

// The login's steps go out at once, one at a time, whatever the server
// supports: PIPELINING is only known after CAPA.
void Pop3Session::sendStep(Step step, const QByteArray& line, bool multiLine) {
    socket->write(requests.admitStep(step, line, multiLine));
}

void Pop3Session::writeQueued() {
    if (state_ != State::Open || !socket || !requests.hasQueued()) {
        return;
    }
    const QByteArray bytes = requests.takeBatch(login.pipelining());
    if (bytes.isEmpty()) {
        return;
    }
    socket->write(bytes);
    armTimer();
}

// ---------------------------------------------------------------- reading

void Pop3Session::onConnected() {
    socketConnected = true;
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); // the batches are ours
    if (options.endpoint.security == ServerEndpoint::Security::Implicit) {
        handshaking = true; // the greeting comes once encrypted
        return;
    }
    expectGreeting();
}

void Pop3Session::expectGreeting() {
    requests.expectGreeting();
    // The connect time-out goes on until the greeting is whole.
}

// After the +OK to STLS. The connect time-out is over: the handshake gets
// the time of an answer.
void Pop3Session::startHandshake() {
    handshaking = true;
    clock.startWait(replyTimeout());
    socket->startClientEncryption();
}

void Pop3Session::onEncrypted() {
    if (!socket) {
        return;
    }
    handshaking = false;
    if (options.endpoint.security == ServerEndpoint::Security::Implicit) {
        expectGreeting();
        return;
    }
    follow(login.encrypted(), Pop3Reply());
}

void Pop3Session::onReadyRead() {
    if (!socket) {
        return;
    }
    const quint64 current = generation;
    readInput();
    if (current != generation) {
        return;
    }
    writeQueued();
    armTimer(true);
}

// Takes every whole answer out of what came; the callouts it makes wait for
// the next turn of the event loop, so that none of them runs while the
// socket is being read.
void Pop3Session::readInput() {
    if (input.isEmpty()) {
        input = socket->readAll();
    } else {
        input += socket->readAll();
    }
    const quint64 current = generation;
    qsizetype at = 0;
    while (at < input.size()) {
        if (!requests.awaiting()) {
            fail(TransferFailure::Cause::ServerFault,
                 words.unexpected(QByteArrayView(input).sliced(at)));
            return;
        }
        Pop3ReplyReader& reader = requests.reader();
        const bool hadStatus = reader.statusRead();
        const Pop3ReplyReader::Result result = reader.read(input, &at);
        // Before any failure of the same read: the observer is told of the
        // message's start before its end.
        if (!hadStatus && reader.statusRead()) {
            logLine(reader.statusLine(), false);
            if (requests.head().message && reader.positive()) {
                reported = 0;
                post([follower = observer] {
                    if (follower) {
                        follower->workBegin(0);
                    }
                });
            }
        }
        if (result == Pop3ReplyReader::Result::Malformed) {
            fail(TransferFailure::Cause::ServerFault, words.unexpected(reader.statusLine()));
            return;
        }
        if (result == Pop3ReplyReader::Result::TooLong) {
            const Request& head = requests.head();
            fail(TransferFailure::Cause::ServerFault,
                 words.tooLong(head.verb, head.step == Step::Greeting));
            return;
        }
        if (result == Pop3ReplyReader::Result::NeedMore) {
            break;
        }
        // A multi-line answer is handed over only once what came after it
        // in this read may start the next answer.
        if (reader.multiLine() && reader.positive() &&
            !requests.mayFollowHead(QByteArrayView(input).sliced(at))) {
            fail(TransferFailure::Cause::ServerFault,
                 words.unexpected(QByteArrayView(input).sliced(at)));
            return;
        }
        completeHead();
        if (current != generation) {
            return;
        }
        if (startTlsAccepted) {
            startTlsAccepted = false;
            // Bytes after the +OK came in clear, yet would be read as if
            // from within TLS: a way to slip answers in, so none is taken.
            if (at < input.size()) {
                fail(words.clearAfterStartTls());
                return;
            }
            input.clear();
            startHandshake();
            return;
        }
    }
    input.remove(0, at);
    if (requests.messageUnderWay()) {
        const qint64 count = requests.reader().data().size();
        if (count == reported) {
            return;
        }
        reported = count;
        post([this, follower = observer, current, count] {
            if (follower && current == generation && !follower->work(count) &&
                current == generation) {
                fail(TransferFailure::stopText());
            }
        });
    }
}

// Hands the answer due first to its request's callback, or to the login.
void Pop3Session::completeHead() {
    Pop3ReplyReader& reader = requests.reader();
    Pop3Reply reply;
    reply.statusLine = reader.statusLine();
    if (reader.positive()) {
        reply.status = Pop3Reply::Status::Ok;
        reply.data = reader.takeData();
    } else {
        reply.status = Pop3Reply::Status::Refused;
        reply.error = words.refused(requests.head().verb, reply.statusLine);
        reply.failure =
            words.failure(TransferFailure::Cause::Refused, reply.error, reply.statusLine);
    }
    Request request = requests.takeHead();
    if (request.message && reply.ok()) {
        // A stop asked at the last count still stops: the caller sees the
        // message fail, as it would a moment earlier.
        post([this, follower = observer, current = generation, done = std::move(request.done),
              reply = std::move(reply)]() mutable {
            const bool goOn = !follower || follower->work(reply.data.size());
            if (follower) {
                follower->workEnd();
            }
            if (!goOn && current == generation) {
                fail(TransferFailure::stopText());
                reply = Pop3Reply();
                reply.error = TransferFailure::stopText();
                reply.failure = closedFailure;
            }
            if (done) {
                done(reply);
            }
        });
        return;
    }
    if (request.step != Step::None) {
        handleStep(request.step, reply);
        return;
    }
    if (request.quit) {
        // Answered either way: the session is over, and the server closes too.
        closeSocket();
        state_ = State::Closed;
        quitting = false;
        closedReason.clear();
    }
    call(std::move(request.done), std::move(reply));
}

void Pop3Session::handleStep(Step step, const Pop3Reply& reply) {
    if (step == Step::Greeting && reply.ok()) {
        clock.stop(); // the connect time-out ends here
    }
    follow(login.answer(step, reply), reply);
}

// Does what the login says comes next; reply is the answer to its last step.
void Pop3Session::follow(const Pop3Login::Next& next, const Pop3Reply& reply) {
    for (const QByteArray& line : next.heard) {
        logLine(line, false);
    }
    switch (next.action) {
    case Pop3Login::Next::Action::Wait:
        break;
    case Pop3Login::Next::Action::Send:
        sendStep(next.step, next.line, next.multiLine);
        break;
    case Pop3Login::Next::Action::Fail:
        fail(next.cause, next.reason, next.status, next.statusLine);
        return;
    case Pop3Login::Next::Action::StartTls:
        startTlsAccepted = true; // readInput() starts the handshake
        break;
    case Pop3Login::Next::Action::Open:
        state_ = State::Open;
        call(std::exchange(opened, {}), reply);
        writeQueued();
        break;
    }
    armTimer();
}

// ---------------------------------------------------------------- failures

void Pop3Session::onSocketError() {
    if (!socket) {
        return;
    }
    if (handshaking || socket->error() == QAbstractSocket::SslHandshakeFailedError) {
        fail(Pop3TlsTrust::handshakeFailure(socket, options.endpoint));
        return;
    }
    if (socketConnected) {
        connectionLost();
        return;
    }
    const Pop3FailureWords::Said said = words.unconnected(socket);
    fail(said.cause, said.reason);
}

void Pop3Session::connectionLost() {
    if (!socket) {
        return;
    }
    if (handshaking) {
        fail(Pop3TlsTrust::handshakeFailure(socket, options.endpoint));
        return;
    }
    // What the server said before it went still counts, such as its answer
    // to QUIT.
    const quint64 current = generation;
    if (socket->bytesAvailable() > 0) {
        readInput();
    }
    if (current != generation || state_ == State::Closed) {
        return;
    }
    if (!socketConnected) {
        onSocketError();
        return;
    }
    const Pop3FailureWords::Said said =
        words.lost(requests.awaiting() && requests.reader().started());
    fail(said.cause, said.reason);
}

void Pop3Session::onTimeout(Pop3AnswerClock::Expiry expiry) {
    if (state_ == State::Closed) {
        return;
    }
    const Pop3FailureWords::Said said = words.expired(expiry, socketConnected, handshaking);
    fail(said.cause, said.reason);
}

// The time-out of the answer due first: from the moment it is due until its
// first byte, then between two reads (activity: bytes of it came).
void Pop3Session::armTimer(bool activity) {
    if (state_ == State::Closed) {
        clock.stop();
        return;
    }
    if (!socketConnected || handshaking ||
        (requests.awaiting() && requests.head().step == Step::Greeting)) {
        return; // the connect time-out, or the handshake's, runs
    }
    if (!requests.awaiting()) {
        clock.stop();
        return;
    }
    const Request& head = requests.head();
    clock.follow(head.serial, head.replyTimeoutMs, options.idleTimeoutMs, head.deadlineMs,
                 requests.reader().started(), activity);
}

void Pop3Session::fail(const QString& reason, Pop3Reply::Status loginStatus,
                       const QByteArray& statusLine) {
    fail(TransferFailure::Cause::Other, reason, loginStatus, statusLine);
}

// Ends the session without QUIT: every request outstanding fails with the
// reason, and so does the login when it is under way (with loginStatus).
void Pop3Session::fail(TransferFailure::Cause cause, const QString& reason,
                       Pop3Reply::Status loginStatus, const QByteArray& statusLine) {
    if (state_ == State::Closed) {
        return;
    }
    const bool messageStarted = requests.messageUnderWay();
    std::deque<Request> lost = requests.takeAll();
    closeSocket();
    state_ = State::Closed;
    quitting = false;
    closedReason = reason;
    closedFailure = words.failure(cause, reason, statusLine);
    if (messageStarted) {
        post([follower = observer] {
            if (follower) {
                follower->workEnd();
            }
        });
    }
    Pop3Reply failure;
    failure.error = reason;
    failure.failure = closedFailure;
    if (opened) {
        Pop3Reply refusal = failure;
        refusal.status = loginStatus;
        refusal.statusLine = statusLine;
        call(std::exchange(opened, {}), refusal);
    }
    for (Request& request : lost) {
        if (request.step == Step::None) {
            call(std::move(request.done), failure);
        }
    }
}

void Pop3Session::closeSocket() {
    clock.stop();
    ++generation;
    socketConnected = false;
    startTlsAccepted = false;
    handshaking = false;
    input.clear();
    if (socket) {
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
        socket = nullptr;
    }
}

void Pop3Session::failLater(Callback done, const QString& reason, TransferFailure failure) {
    Pop3Reply reply;
    reply.error = reason;
    reply.failure =
        failure.failed() ? failure : words.failure(TransferFailure::Cause::Other, reason);
    call(std::move(done), std::move(reply));
}

// ---------------------------------------------------------------- callouts

void Pop3Session::post(std::function<void()> callout) {
    callouts.post(std::move(callout));
}

void Pop3Session::logLine(const QByteArray& line, bool outgoing) {
    post([this, text = protocolText(line), outgoing] {
        if (onProtocolLine) {
            onProtocolLine(text, outgoing);
        }
    });
}

void Pop3Session::call(Callback done, Pop3Reply reply) {
    callouts.call(std::move(done), std::move(reply));
}

// Each turn of the event loop writes what was queued since the last one, in
// one batch, before the callouts.
void Pop3Session::turn() {
    writeQueued();
    armTimer();
}
