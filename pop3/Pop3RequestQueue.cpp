/*
 * Moves each command from queued to inFlight as it is written, and out of inFlight once its answer
 * is read. push() fills the first, takeBatch() carries over what may leave, and login steps and
 * the greeting go straight to the second. The one reader belongs to the front of inFlight, so it
 * is restarted when that front changes. Answers are matched to requests by order alone, and
 * messagesInFlight must follow the RETR commands in inFlight.
 */
#include "pop3/Pop3RequestQueue.h"
#include "pop3/Pop3AnswerClock.h"

#include <utility>

Pop3RequestQueue::Pop3RequestQueue(std::function<void(const QByteArray& line)> value)
    : written(std::move(value)) {}

QByteArray Pop3RequestQueue::verbOf(const QByteArray& line) {
    const qsizetype space = line.indexOf(' ');
    return (space < 0 ? line : line.left(space)).toUpper();
}

void Pop3RequestQueue::setTimes(int replyMs, int quitMs, qint64 floor) {
    replyTimeoutMs = replyMs;
    quitTimeoutMs = quitMs;
    floorBytesPerSecond = floor;
}

const Pop3RequestQueue::Request& Pop3RequestQueue::push(QByteArray line, bool multiLine,
                                                        Callback done, qint64 limit,
                                                        qint64 deadlineBytes) {
    Request request;
    // Taken before the line is moved away.
    request.verb = verbOf(line);
    request.line = std::move(line);
    request.multiLine = multiLine;
    request.message = request.verb == "RETR";
    request.quit = request.verb == "QUIT";
    request.limit = limit;
    request.replyTimeoutMs = request.quit ? quitTimeoutMs : replyTimeoutMs;
    request.deadlineMs = Pop3AnswerClock::deadlineFor(
        request.replyTimeoutMs, deadlineBytes < 0 ? limit : deadlineBytes, floorBytesPerSecond);
    request.done = std::move(done);
    queued.push_back(std::move(request));
    // The reference outlives further pushes, but not the takeBatch() or takeAll() that moves the
    // request out.
    return queued.back();
}

QByteArray Pop3RequestQueue::takeBatch(bool pipelining) {
    const qsizetype commandLimit = pipelining ? MailboxTransport::maxCommandsInFlight : 1;
    const int messageLimit = pipelining ? MailboxTransport::maxMessagesInFlight : 1;
    qsizetype commands = qsizetype(inFlight.size());
    int messages = messagesInFlight;
    qsizetype count = 0;
    for (const Request& request : queued) {
        // Stops at the first command that cannot go instead of skipping it, so that commands leave
        // in the order queued.
        if (commands >= commandLimit || (request.message && messages >= messageLimit)) {
            break;
        }
        // A server that carries out QUIT deletes what it was told to: QUIT
        // leaves once every answer before it is in and found sound, so that
        // a failure among them still ends the session without it.
        if (request.quit && commands > 0) {
            // commands includes those picked in this pass, so QUIT does not share a batch with a
            // command before it.
            break;
        }
        ++commands;
        messages += request.message ? 1 : 0;
        ++count;
    }
    // With answers due and 20 commands queued, room for 3 sends nothing yet. The 3 would go if
    // they were all that is queued, or if nothing were in flight.
    if (count == 0 ||
        (!inFlight.empty() && count < qsizetype(queued.size()) && count < smallestBatch)) {
        return {};
    }
    QByteArray bytes;
    for (qsizetype i = 0; i < count; ++i) {
        bytes += admit(std::move(queued.front()));
        queued.pop_front();
    }
    return bytes;
}

// PIPELINING is only known after CAPA: until the login is over, each step
// waits for the answer to the one before.
QByteArray Pop3RequestQueue::admitStep(Step step, const QByteArray& line, bool multiLine) {
    Request request;
    request.line = line;
    request.verb = verbOf(line);
    request.multiLine = multiLine;
    request.step = step;
    request.replyTimeoutMs = replyTimeoutMs;
    request.deadlineMs =
        Pop3AnswerClock::deadlineFor(request.replyTimeoutMs, request.limit, floorBytesPerSecond);
    return admit(std::move(request));
}

// Moves the request among those waiting for their answer and gives the bytes
// that ask for it.
QByteArray Pop3RequestQueue::admit(Request request) {
    // Numbered on leaving, not on queueing, so serials follow the order of the answers.
    request.serial = nextSerial++;
    if (request.message) {
        ++messagesInFlight;
    }
    // With other answers due, the reader may be midway through the front one, and a restart would
    // lose it.
    if (inFlight.empty()) {
        startReader(request);
    }
    // The verb is in capitals, so a "pass" in small letters is masked too.
    written(request.verb == "PASS" ? QByteArray("PASS ****") : request.line);
    QByteArray bytes = request.line + "\r\n";
    inFlight.push_back(std::move(request));
    return bytes;
}

// Meant for when nothing is awaited, as it starts the reader without testing. The greeting keeps
// the default times: a reply time-out of 0 and no deadline.
void Pop3RequestQueue::expectGreeting() {
    Request greeting;
    greeting.step = Step::Greeting;
    greeting.serial = nextSerial++;
    startReader(greeting);
    inFlight.push_back(std::move(greeting));
}

bool Pop3RequestQueue::messageUnderWay() const {
    return !inFlight.empty() && inFlight.front().message && reader_.statusRead() &&
           reader_.positive();
}

bool Pop3RequestQueue::mayFollowHead(QByteArrayView bytes) const {
    // The front is still the request just answered, so a next answer is due only with two or more
    // in flight. Ask this before takeHead().
    return bytes.isEmpty() || (inFlight.size() > 1 && Pop3ReplyReader::mayStartAnswer(bytes));
}

Pop3RequestQueue::Request Pop3RequestQueue::takeHead() {
    Request request = std::move(inFlight.front());
    inFlight.pop_front();
    if (!inFlight.empty()) {
        // This clears the reader, so the answer's data and status line must be taken out first.
        startReader(inFlight.front());
    }
    if (request.message) {
        --messagesInFlight;
    }
    return request;
}

std::deque<Pop3RequestQueue::Request> Pop3RequestQueue::takeAll() {
    std::deque<Request> lost = std::move(inFlight);
    inFlight.clear();
    for (Request& request : queued) {
        lost.push_back(std::move(request));
    }
    queued.clear();
    messagesInFlight = 0;
    // With a limit of 0, any byte read from here on gives TooLong.
    reader_.start(false, 0);
    return lost;
}

void Pop3RequestQueue::startReader(const Request& request) {
    reader_.start(request.multiLine, request.limit);
}
