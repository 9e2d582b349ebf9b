#pragma once

#include <QString>

#include <atomic>
#include <thread>

// A TCP relay on 127.0.0.1 that holds every chunk it reads for a fixed time
// before passing it on, in each direction: a slow link's round trip without
// its bandwidth limit. It accepts any number of connections and forwards each
// to the upstream port; chunks keep their order, as each direction is one
// queue stamped with the time each chunk is due. It runs in a thread of its
// own until stop() or destruction. Bench only.
class DelayingProxy {
public:
    DelayingProxy(int upstreamPort, int delayMs);
    ~DelayingProxy();
    DelayingProxy(const DelayingProxy&) = delete;
    DelayingProxy& operator=(const DelayingProxy&) = delete;

    // Listens on a free port of 127.0.0.1 and starts the thread.
    bool start(QString* error);
    void stop();
    int port() const { return port_; }
    // Connections accepted so far.
    int connections() const { return connections_; }

private:
    void run();

    int upstreamPort_;
    int delayMs_;
    int port_ = 0;
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};
