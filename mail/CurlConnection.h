#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <chrono>
#include <curl/curl.h>

// The libcurl side of a mail session, for the SMTP client:
// one easy handle, the sockets curl opens for it, the idle timer, and the
// protocol lines of curl's debug output. The sockets are tracked so that a
// failure can shut them down before curl says QUIT on them, and so that no
// socket opens unless the owner allows it (opening). What the protocol makes
// of the server's replies, of the lines shown on the console and of the
// progress of a transfer goes through the virtual hooks.
class CurlConnection {
public:
    CurlConnection() = default;
    virtual ~CurlConnection();
    CurlConnection(const CurlConnection&) = delete;
    CurlConnection& operator=(const CurlConnection&) = delete;

    static QString protocolText(QByteArrayView line);
    static void setError(QString* error, const QString& text);

    CURL* handle = nullptr;
    bool busy = false;
    bool opening = false; // curl may open a socket
    QSet<curl_socket_t> sockets;
    // On the last socket opened. Until the server has said its first word the
    // connect time-out applies, then the idle one.
    bool heardFromServer = false;

    // The state of the running transfer.
    QByteArray lastReply;
    bool stopped = false;
    bool stalled = false;

    // A new handle with the options common to both protocols; the owner sets
    // the rest (URL, command, credentials).
    bool createHandle(const char* protocol, int connectTimeoutMs);
    CURLcode perform();
    // From inside the running transfer (a hook or the observer): the socket
    // goes now, the handle when curl has returned. False when none runs.
    bool stopRunningTransfer();
    void release();
    void dropConnection();

    // What a failure says when it is not a refusal by the server; the owner
    // looks at those between interruption() and transferFailure().
    QString interruption(CURLcode code, const QString& server) const;
    QString detail(CURLcode code) const;
    QString transferFailure(CURLcode code, const QString& host, const QString& server,
                            const QString& protocol) const;

protected:
    // Each reply line, line break removed; already in lastReply.
    virtual void replyLine(const QByteArray& line) = 0;
    // Each protocol line sent (outgoing) or received, for the owner to hide
    // or redact before it reaches the console.
    virtual void protocolLine(QByteArray line, bool outgoing) = 0;
    // Progress of the running transfer; false aborts it as asked.
    virtual bool transferGoesOn(curl_off_t sent) = 0;
    virtual void socketOpened() {}
    // Read at each use, since the owner's setting may change between calls.
    virtual int idleTimeoutMs() const = 0;

private:
    using Clock = std::chrono::steady_clock;

    Clock::time_point lastActivity;
    curl_off_t lastCount = -1;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    static size_t onHeader(char* data, size_t size, size_t count, void* connection);
    static size_t onBody(char* data, size_t size, size_t count, void* connection);
    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* connection);
    static int onProgress(void* connection, curl_off_t, curl_off_t received, curl_off_t,
                          curl_off_t sent);
    static curl_socket_t onOpenSocket(void* connection, curlsocktype, curl_sockaddr* address);
    static int onCloseSocket(void* connection, curl_socket_t socket);
};
