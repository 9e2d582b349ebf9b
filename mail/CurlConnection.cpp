/*
 * Runs blocking libcurl transfers on one easy handle and turns their failures into text for the
 * user. The owner calls createHandle() first, adds its own options, then calls perform() for each
 * transfer. Meanwhile curl calls the static callbacks, which get the object back from their
 * pointer argument and pass replies, protocol lines and progress to the virtual hooks. The
 * callbacks also set stopped and stalled, which interruption() reads so that a deliberate end is
 * not reported as a network error. release() shuts the sockets down before it frees the handle.
 */
#include "mail/CurlConnection.h"

#include <sys/socket.h>
#include <unistd.h>

// The owners release the handle themselves, while their hooks still exist.
CurlConnection::~CurlConnection() {
    // Does nothing when the owner has already released the handle.
    release();
}

QString CurlConnection::protocolText(QByteArrayView line) {
    return QString::fromUtf8(line.data(), line.size());
}

void CurlConnection::setError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

// False when curl gives no handle. The callbacks receive this as their pointer, so the object must
// stay at the same address as long as the handle lives.
bool CurlConnection::createHandle(const char* protocol, int connectTimeoutMs) {
    handle = curl_easy_init();
    if (!handle) {
        return false;
    }
    // curl's own idle limits count whole seconds: rounded up, they stay behind onProgress.
    const long idleSeconds = (qMax(1, idleTimeoutMs()) + 999) / 1000;
    // An idle limit of 1500 ms gives idleSeconds = (1500 + 999) / 1000 = 2, and so a response
    // time-out of 4 seconds below.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocol);
    curl_easy_setopt(handle, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXCONNECTS, 1L);
    // Zero would select curl's own default time-out, hence the minimum of 1 ms.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(qMax(1, connectTimeoutMs)));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    // A backstop only: onProgress gives up first, without the QUIT curl would
    // say (and wait for) after its own response time-out.
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, idleSeconds + 2);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CurlConnection::onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CurlConnection::onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &CurlConnection::onDebug);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, this);
    // curl calls the debug callback only in verbose mode, and the progress callback only while
    // NOPROGRESS is 0.
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CurlConnection::onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &CurlConnection::onOpenSocket);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &CurlConnection::onCloseSocket);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, this);
    return true;
}

// Needs a handle from createHandle(). Clears what the previous transfer left, but not
// heardFromServer, which belongs to the connection and stays true when curl reuses it.
CURLcode CurlConnection::perform() {
    lastReply.clear();
    stopped = stalled = false;
    lastActivity = Clock::now();
    // No real count is negative, so the first progress call always registers as a change.
    lastCount = -1;
    errorBuffer[0] = '\0';
    busy = true;
    const CURLcode code = curl_easy_perform(handle);
    busy = false;
    return code;
}

// The handle cannot be freed while curl is still running on it, so this only shuts the sockets
// down and sets stopped; onProgress() then makes curl return.
bool CurlConnection::stopRunningTransfer() {
    if (!handle || !busy) {
        return false;
    }
    dropConnection();
    stopped = true;
    return true;
}

// Can be called again without effect, since handle is null after the first call.
void CurlConnection::release() {
    if (handle) {
        dropConnection();
        curl_easy_cleanup(handle);
        handle = nullptr;
        sockets.clear();
    }
}

// Shuts the sockets down without closing them: curl still owns the descriptors and closes them
// through onCloseSocket(), which also takes them out of the set.
void CurlConnection::dropConnection() {
    for (const curl_socket_t socket : std::as_const(sockets)) {
        ::shutdown(socket, SHUT_RDWR);
    }
}

// Empty when the transfer was neither stopped nor timed out. The flags count more than the code,
// because a socket shut down on purpose can make curl report an ordinary receive or send error.
QString CurlConnection::interruption(CURLcode code, const QString& server) const {
    if (stopped) {
        return QStringLiteral("Arrêt demandé");
    }
    if (stalled || code == CURLE_OPERATION_TIMEDOUT) {
        return QStringLiteral("le serveur %1 ne répond plus").arg(server);
    }
    return {};
}

QString CurlConnection::detail(CURLcode code) const {
    // curl does not fill the buffer for every error; perform() empties it first, so an old message
    // cannot appear here, and the general text for the code takes its place.
    return QStringLiteral(" (%1)").arg(errorBuffer[0]
                                           ? QString::fromUtf8(errorBuffer)
                                           : QString::fromUtf8(curl_easy_strerror(code)));
}

QString CurlConnection::transferFailure(CURLcode code, const QString& host, const QString& server,
                                        const QString& protocol) const {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("serveur %1 introuvable").arg(host) + detail(code);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("connexion impossible au serveur %1").arg(server) + detail(code);
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("connexion interrompue par le serveur %1").arg(server) + detail(code);
    // The server's own last line says more here than curl's text, so it replaces detail().
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("réponse inattendue du serveur %1 : %2")
            .arg(server, protocolText(lastReply));
    default:
        return QStringLiteral("erreur %1 avec %2").arg(protocol, server) + detail(code);
    }
}

size_t CurlConnection::onHeader(char* data, size_t size, size_t count, void* pointer) {
    auto* connection = static_cast<CurlConnection*>(pointer);
    // curl's data has no terminating null, so the length must be given.
    QByteArray line(data, qsizetype(size * count));
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    connection->lastReply = line;
    connection->replyLine(line);
    // Any other count would make curl fail the transfer with a write error, so the full size goes
    // back although the line break was removed.
    return size * count;
}

// Nothing the client asks for comes as data; without this curl would print
// whatever did on the standard output.
size_t CurlConnection::onBody(char*, size_t size, size_t count, void*) {
    return size * count;
}

int CurlConnection::onDebug(CURL*, curl_infotype type, char* data, size_t size, void* pointer) {
    auto* connection = static_cast<CurlConnection*>(pointer);
    // curl's informational text and TLS records are neither protocol lines nor a sign of life from
    // the server.
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT && type != CURLINFO_DATA_IN &&
        type != CURLINFO_DATA_OUT) {
        return 0;
    }
    connection->lastActivity = Clock::now();
    if (type == CURLINFO_HEADER_IN || type == CURLINFO_DATA_IN) {
        connection->heardFromServer = true;
    }
    // Message data has reset the idle timer above but is not shown as protocol lines.
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) {
        return 0;
    }
    const bool outgoing = type == CURLINFO_HEADER_OUT;
    // One call may carry several lines: "A\r\nB\r\n" gives "A", "B" and an empty last piece, which
    // is skipped.
    for (QByteArray line : QByteArray(data, qsizetype(size)).split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (!line.isEmpty()) {
            connection->protocolLine(std::move(line), outgoing);
        }
    }
    return 0;
}

// Returning anything but 0 makes curl abort the transfer. New bytes are credited to lastActivity
// before the idle test, so data that has just arrived cannot count as silence.
int CurlConnection::onProgress(void* pointer, curl_off_t, curl_off_t received, curl_off_t,
                               curl_off_t sent) {
    auto* connection = static_cast<CurlConnection*>(pointer);
    const auto now = Clock::now();
    if (received + sent != connection->lastCount) {
        connection->lastCount = received + sent;
        connection->lastActivity = now;
    }
    if (connection->stopped) {
        return 1; // stopRunningTransfer() was called back from the observer
    }
    if (!connection->transferGoesOn(sent)) {
        connection->stopped = true;
        // The socket goes before curl learns of the abort, so that curl cannot send a QUIT on it.
        connection->dropConnection();
        return 1;
    }
    if (connection->heardFromServer &&
        now - connection->lastActivity >=
            std::chrono::milliseconds(qMax(1, connection->idleTimeoutMs()))) {
        connection->stalled = true;
        connection->dropConnection();
        return 1;
    }
    return 0;
}

curl_socket_t CurlConnection::onOpenSocket(void* pointer, curlsocktype, curl_sockaddr* address) {
    auto* connection = static_cast<CurlConnection*>(pointer);
    // The refusal makes curl fail to connect instead of silently opening a new connection.
    if (!connection->opening) {
        return CURL_SOCKET_BAD;
    }
    const curl_socket_t socket =
        ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket != CURL_SOCKET_BAD) {
        connection->sockets.insert(socket);
        // A new connection has yet to hear its server, so the idle test in onProgress() is off
        // until onDebug() sees incoming data.
        connection->heardFromServer = false;
        connection->socketOpened();
    }
    return socket;
}

int CurlConnection::onCloseSocket(void* pointer, curl_socket_t socket) {
    auto* connection = static_cast<CurlConnection*>(pointer);
    // Removed before the close, because the system may give the same number to another descriptor,
    // which dropConnection() would then shut down.
    connection->sockets.remove(socket);
    return ::close(socket);
}
