#pragma once

#include "net/TransferObserver.h"
#include "smtp/SubmissionTransport.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <deque>
#include <memory>
#include <string>

// A submission transport in memory, for the account's tests: it records
// every call, answers each from the event loop as the test scripted it, in
// order and under the contract of SubmissionTransport, says one protocol
// line per call ("EHLO", "DATA", "QUIT", outgoing) as it starts it, and
// reports a send's progress to its observer: workBegin(size), work(half)
// before the answer, then work(size) and workEnd() with it. An answer can be
// held until release() or stop(), to stop a call in the middle or to look
// at what the program does meanwhile.
//
// The record is shared by every transport a test makes (the account makes a
// fresh one after an aborted send), each numbered in it from 0.
class RecordingSubmission : public SubmissionTransport {
public:
    enum class Kind { Connect, Send, Disconnect, Stop };
    struct Call {
        Kind kind;
        int transport;
        QByteArray message; // those three of a send
        QString sender;
        QStringList recipients;
        SubmissionSettings settings; // as they were at the call
    };
    struct Answer {
        QString error; // empty: ok
        bool held = false;
    };
    struct Log {
        QList<Call> calls;
        // The answers of the calls of each kind, in order; the calls past
        // them succeed.
        QList<Answer> connectAnswers;
        QList<Answer> sendAnswers;
        QList<Answer> disconnectAnswers;
        int transportsMade = 0;

        // The calls in order, as "0:connect 0:send 0:stop 1:connect".
        std::string trace() const {
            static const char* const names[] = {"connect", "send", "disconnect", "stop"};
            std::string result;
            for (const Call& call : calls) {
                result += (result.empty() ? "" : " ") + std::to_string(call.transport) + ':' +
                          names[int(call.kind)];
            }
            return result;
        }
        QList<Call> sends() const {
            QList<Call> result;
            for (const Call& call : calls) {
                if (call.kind == Kind::Send) {
                    result.append(call);
                }
            }
            return result;
        }
    };

    explicit RecordingSubmission(std::shared_ptr<Log> record)
        : log(std::move(record)), number(log->transportsMade++) {}

    void connect(Done done) override { make(Kind::Connect, {}, {}, {}, std::move(done)); }
    void send(const QByteArray& message, const QString& sender, const QStringList& recipients,
              Done done) override {
        make(Kind::Send, message, sender, recipients, std::move(done));
    }
    void disconnect(Done done) override {
        make(Kind::Disconnect, {}, {}, {}, std::move(done));
        isConnected = false;
        disconnectedAt = callsMade;
    }
    void stop() override {
        log->calls.append({Kind::Stop, number, {}, {}, {}, *this});
        ++stops;
        answerHeld();
    }
    bool connected() const override { return isConnected; }
    void setObserver(TransferObserver* value) override { observer = value; }

    // Whether a call waits for release().
    bool holding() const { return held; }
    // Gives the held call its scripted answer.
    void release() { answerHeld(); }

private:
    struct Pending {
        Kind kind;
        qint64 size;
        Answer answer;
        int stopsBefore;
        int serial;
        Done done;
    };

    void make(Kind kind, const QByteArray& message, const QString& sender,
              const QStringList& recipients, Done done) {
        log->calls.append({kind, number, message, sender, recipients, *this});
        QList<Answer>& answers = kind == Kind::Connect ? log->connectAnswers
                                 : kind == Kind::Send  ? log->sendAnswers
                                                       : log->disconnectAnswers;
        const Answer answer = answers.isEmpty() ? Answer() : answers.takeFirst();
        queue.push_back({kind, message.size(), answer, stops, ++callsMade, std::move(done)});
        if (queue.size() == 1) {
            later([this] { start(); });
        }
    }

    void later(std::function<void()> what) {
        QMetaObject::invokeMethod(&context, std::move(what), Qt::QueuedConnection);
    }

    void start() {
        const Pending& call = queue.front();
        if (onProtocolLine) {
            onProtocolLine(QLatin1String(call.kind == Kind::Connect ? "EHLO"
                                         : call.kind == Kind::Send  ? "DATA"
                                                                    : "QUIT"),
                           true);
        }
        if (call.kind == Kind::Send && observer) {
            observer->workBegin(call.size);
            if (!observer->work(call.size / 2)) {
                ++stops;
            }
        }
        if (call.answer.held && stops == call.stopsBefore) {
            held = true;
            return;
        }
        finish();
    }

    void answerHeld() {
        if (held) {
            held = false;
            later([this] { finish(); });
        }
    }

    void finish() {
        Pending call = std::move(queue.front());
        queue.pop_front();
        const bool stopped = stops != call.stopsBefore;
        const bool ok = !stopped && call.answer.error.isEmpty();
        if (call.kind == Kind::Send && observer) {
            if (ok) {
                observer->work(call.size);
            }
            observer->workEnd();
        }
        if (call.serial >= disconnectedAt) {
            isConnected = call.kind != Kind::Disconnect && ok;
        }
        if (!queue.empty()) {
            later([this] { start(); });
        }
        if (call.done) {
            call.done(ok, stopped ? QStringLiteral("Arrêt demandé") : call.answer.error);
        }
    }

    std::shared_ptr<Log> log;
    int number;
    TransferObserver* observer = nullptr;
    std::deque<Pending> queue;
    int stops = 0;
    int callsMade = 0;
    int disconnectedAt = 0;
    bool held = false;
    bool isConnected = false;
    QObject context; // what the answers are queued to; they go with it
};
