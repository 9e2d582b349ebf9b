#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <functional>
#include <memory>

// Fetches the pictures a message refers to by an "http:" or "https:" URL,
// with HTTP GET on libcurl, without ever holding up the thread that asks.
//
// The contract:
// - fetch() returns at once. The outcome of each request (the bytes, or why
//   there are none) reaches its callback exactly once, later, from the event
//   loop of the thread that built the fetcher; never from inside fetch(). A
//   URL that is not http or https fails that way too, without any connection.
// - The transfers run on that same event loop: curl's multi interface,
//   driven by socket notifiers and a timer, no thread of our own. So the
//   fetcher is built, used and destroyed on one thread, which runs an event
//   loop; several requests are in flight at once (up to Limits::parallel;
//   the others wait their turn, their clocks not yet started).
// - cancel() and the destructor stop transfers at once: no callback comes
//   for them afterwards, even one whose transfer had already ended. A
//   callback may start or cancel requests, but must not destroy the fetcher
//   (its owner may deleteLater() itself).
// - Nothing is followed or kept: a redirect (3xx) is a failure and its
//   target is never asked for, an HTTP error status is a failure, cookies
//   are neither sent nor stored, no proxy is used (whatever the environment
//   says). Certificates and host names of https servers are checked against
//   the system's certificate store; nothing turns that off.
// - Each request is bounded: a connect time-out, a total time-out from the
//   moment its transfer starts, and a size cap that aborts the transfer as
//   soon as the picture grows past it (or at once, when the server announces
//   a larger length).
// - Each request says Accept "text/html, */*" and the user agent "Tervane".
//
// curl itself stays inside the source file.
class PictureFetcher {
public:
    struct Limits {
        int connectTimeoutMs = 10'000;
        int totalTimeoutMs = 30'000;
        qint64 maxBytes = 5 * 1024 * 1024;
        int parallel = 6; // transfers running at once
    };

    enum class Failure {
        None,
        UnsupportedUrl, // not http or https, or no host: nothing was sent
        Network,        // no such host, connection refused or dropped, …
        TimedOut,       // the connect or the total time-out ran out
        TooLarge,       // more than Limits::maxBytes
        Redirected,     // a 3xx status, not followed
        HttpStatus,     // any other status outside 2xx
        Certificate,    // the https server's certificate or handshake failed
    };

    struct Result {
        QUrl url; // as given to fetch()
        Failure failure = Failure::None;
        QString reason;         // a French line for the console; empty on success
        int status = 0;         // the server's HTTP status, 0 when none came
        QByteArray contentType; // media type only, lower case ("image/png"); may be empty
        QByteArray bytes;       // the body, on success only
        bool ok() const { return failure == Failure::None; }
    };

    using Done = std::function<void(const Result&)>;
    using RequestId = quint64; // never 0

    PictureFetcher();
    explicit PictureFetcher(const Limits& limits);
    ~PictureFetcher();
    PictureFetcher(const PictureFetcher&) = delete;
    PictureFetcher& operator=(const PictureFetcher&) = delete;

    // Starts a GET of url; done gets the result. Returns the request's id
    // for cancel().
    RequestId fetch(const QUrl& url, Done done);
    // No callback for that request any more; an unknown or finished id is
    // ignored.
    void cancel(RequestId id);
    void cancelAll();
    // Requests whose callback has not run yet (waiting, running, or ended
    // and about to be told).
    int pending() const;

    const Limits& limits() const;

private:
    struct State;
    std::unique_ptr<State> state;
};
