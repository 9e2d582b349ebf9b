#include "smtp/SmtpSubmission.h"
#include "net/TransferObserver.h"
#include "smtp/SmtpClient.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// What the owner thread and the worker thread share is the queue of calls
// (under the mutex) and the count of stops (atomic). The SmtpClient is made,
// used and destroyed on the worker thread alone; the observer, the callbacks
// and onProtocolLine are touched on the owner thread alone, through queued
// calls posted to a QObject of that thread.
struct SmtpSubmission::Worker {
    using Step = std::function<bool(SmtpClient& client, QString* error)>;

    // One call, from the owner's queue to the worker thread.
    struct Call {
        SubmissionSettings settings;
        Step step;
        Done done;
        int stopsBefore = 0; // stops asked before the call was made
        quint64 serial = 0;
    };

    // What the client reports while it sends, forwarded to the owner thread.
    // curl reports the same count over and over while it waits for the
    // server: only a change goes across.
    class Progress : public TransferObserver {
    public:
        explicit Progress(Worker& owner) : worker(owner) {}
        void workBegin(qint64 expected) override {
            lastCount = -1;
            worker.post([w = &worker, expected] {
                if (w->observer) {
                    w->observer->workBegin(expected);
                }
            });
        }
        bool work(qint64 countSoFar) override {
            if (countSoFar != lastCount) {
                lastCount = countSoFar;
                worker.post([w = &worker, countSoFar] {
                    if (w->observer && !w->observer->work(countSoFar)) {
                        w->stops.fetch_add(1);
                    }
                });
            }
            return true; // a stop reaches the client through stopRequested
        }
        void workEnd() override {
            worker.post([w = &worker] {
                if (w->observer) {
                    w->observer->workEnd();
                }
            });
        }

    private:
        Worker& worker;
        qint64 lastCount = -1;
    };

    explicit Worker(SmtpSubmission& owner) : transport(owner) {
        thread = std::thread([this] { serve(); });
    }

    ~Worker() {
        {
            std::lock_guard lock(mutex);
            quitting = true;
            calls.clear();
        }
        stops.fetch_add(1);
        wake.notify_all();
        thread.join();
        // context goes next, and the answers still queued to it with it.
    }

    void submit(Step step, Done done) {
        Call call{static_cast<const SubmissionSettings&>(transport), std::move(step),
                  std::move(done), stops.load(), ++callsMade};
        {
            std::lock_guard lock(mutex);
            calls.push_back(std::move(call));
        }
        wake.notify_one();
    }

    // From the worker thread: what runs on the owner thread, in the order posted.
    void post(std::function<void()> what) {
        QMetaObject::invokeMethod(&context, std::move(what), Qt::QueuedConnection);
    }

    void serve() {
        SmtpClient client;
        Progress progress(*this);
        client.setObserver(&progress);
        client.onProtocolLine = [this](const QString& line, bool outgoing) {
            post([this, line, outgoing] {
                if (transport.onProtocolLine) {
                    transport.onProtocolLine(line, outgoing);
                }
            });
        };
        client.stopRequested = [this] { return stops.load() != runningStopsBefore; };
        for (;;) {
            Call call;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return quitting || !calls.empty(); });
                if (quitting) {
                    break;
                }
                call = std::move(calls.front());
                calls.pop_front();
            }
            runningStopsBefore = call.stopsBefore;
            static_cast<SubmissionSettings&>(client) = call.settings;
            QString error;
            bool ok = false;
            TransferFailure failure;
            if (client.stopRequested()) {
                // Stopped before it started: whatever session there was goes
                // too, as after a call stopped on its way.
                client.abandon();
                error = TransferFailure::stopText();
                failure = TransferFailure::fromReason(error);
            } else {
                ok = call.step(client, &error);
                if (!ok) {
                    failure = client.lastFailure();
                }
            }
            post([this, done = std::move(call.done), ok, error, serial = call.serial,
                  open = client.connected(), failure] {
                // An answer to a call made before a disconnect says nothing of
                // the session, which is over.
                if (serial >= disconnectedAt) {
                    connected = open;
                }
                transport.lastFailure = failure;
                if (done) {
                    done(ok, error);
                }
            });
        }
        client.abandon();
    }

    SmtpSubmission& transport;

    // The owner thread's.
    QObject context;
    TransferObserver* observer = nullptr;
    bool connected = false;
    quint64 callsMade = 0;
    quint64 disconnectedAt = 0; // the serial of the last disconnect made

    // Shared.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Call> calls;
    bool quitting = false;
    std::atomic<int> stops{0};

    // The worker thread's.
    int runningStopsBefore = 0;
    std::thread thread;
};

SmtpSubmission::SmtpSubmission() : worker(std::make_unique<Worker>(*this)) {}

SmtpSubmission::~SmtpSubmission() = default;

void SmtpSubmission::connect(Done done) {
    worker->submit([](SmtpClient& client, QString* error) { return client.connect(error); },
                   std::move(done));
}

void SmtpSubmission::send(const QByteArray& message, const QString& sender,
                          const QStringList& recipients, Done done) {
    worker->submit(
        [message, sender, recipients](SmtpClient& client, QString* error) {
            return client.send(message, sender, recipients, error);
        },
        std::move(done));
}

void SmtpSubmission::disconnect(Done done) {
    worker->submit(
        [](SmtpClient& client, QString*) {
            client.disconnect();
            return true;
        },
        std::move(done));
    worker->connected = false;
    worker->disconnectedAt = worker->callsMade;
}

void SmtpSubmission::stop() {
    worker->stops.fetch_add(1);
}

bool SmtpSubmission::connected() const {
    return worker->connected;
}

void SmtpSubmission::setObserver(TransferObserver* observer) {
    worker->observer = observer;
}
