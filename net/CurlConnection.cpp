/*
 * Runs one libcurl easy handle, and the connection it keeps, for a mail client class that gets
 * replies, protocol lines and progress through hooks. createHandle() comes first and registers
 * static callbacks that all receive the same State; the setters then put options on the handle,
 * and perform() blocks while the callbacks note activity, sockets and stops. Afterwards the
 * failure methods turn curl's code and those notes into a cause or a French text. curl gets a new
 * socket only while allowOpening(true) holds. release() has to run before the hooks are gone.
 */
#include "net/CurlConnection.h"
#include "net/CurlGlobal.h"
#include "net/ServerEndpoint.h"
#include "net/TransferFailure.h"
#include "net/TrustStore.h"

#include <QFile>
#include <QSet>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>
#include <unistd.h>

// The handle and what curl's callbacks keep track of, in one place for them
// all: each gets this state as its user pointer.
struct CurlConnection::State {
    using Clock = std::chrono::steady_clock;

    explicit State(CurlConnection& connection) : owner(connection) {}

    CurlConnection& owner;
    CURL* handle = nullptr;
    bool busy = false;
    bool opening = false; // curl may open a socket
    // Descriptors curl has open, kept so that they can be shut down from outside curl; there may
    // be several while it tries addresses in parallel.
    QSet<curl_socket_t> sockets;
    // On the last socket opened. Until the server has said its first word the
    // connect time-out applies, then the idle one; before curl opens the
    // first socket the idle timer runs.
    bool heardFromServer = true;
    // The envelope and the bytes of the message the transfers send.
    curl_slist* recipients = nullptr;
    // Not owned: the caller's message has to live until clearMessage() or the next setMessage().
    const QByteArray* upload = nullptr;
    qsizetype uploaded = 0;

    // The state of the running transfer, then the outcome of the last one.
    CURLcode code = CURLE_OK;
    QByteArray lastReply;
    bool stopped = false;
    bool stalled = false;
    Clock::time_point lastActivity;
    // -1 equals no real count, so the first onProgress() of a transfer counts as activity.
    curl_off_t lastCount = -1;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    void dropConnection();

    static size_t onHeader(char* data, size_t size, size_t count, void* state);
    static size_t onBody(char* data, size_t size, size_t count, void* state);
    static size_t onRead(char* buffer, size_t size, size_t count, void* state);
    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* state);
    static int onProgress(void* state, curl_off_t, curl_off_t received, curl_off_t,
                          curl_off_t sent);
    static curl_socket_t onOpenSocket(void* state, curlsocktype, curl_sockaddr* address);
    static int onCloseSocket(void* state, curl_socket_t socket);
};

// State lives on the heap because curl keeps its address, and that of its error buffer, for as
// long as the handle exists.
CurlConnection::CurlConnection() : state(std::make_unique<State>(*this)) {}

// The owners release the handle themselves, while their hooks still exist.
CurlConnection::~CurlConnection() {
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

// A handle still held has to be released before this, since the pointer is overwritten. Failure
// leaves CURLE_FAILED_INIT in code, so that failureCause() and detail() have something to report.
bool CurlConnection::createHandle(const char* protocol, int connectTimeoutMs) {
    CurlGlobal::setUp();
    CURL* handle = curl_easy_init();
    state->handle = handle;
    if (!handle) {
        state->code = CURLE_FAILED_INIT;
        return false;
    }
    State* data = state.get();
    // curl's own idle limits count whole seconds: rounded up, they stay behind onProgress.
    const long idleSeconds = (qMax(1, idleTimeoutMs()) + 999) / 1000;
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocol);
    curl_easy_setopt(handle, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // curl is given the system's store when it is built and does not look
    // at OpenSSL's variables: TrustStore's choice is handed to it, in place
    // of the system's file and directory both.
    if (const QString file = TrustStore::authorityFile(); !file.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, QFile::encodeName(file).constData());
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXCONNECTS, 1L);
    // 0 would mean curl's own default of 300 seconds, hence the minimum of 1.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(qMax(1, connectTimeoutMs)));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // With an idle time of 2500 ms, idleSeconds is (2500 + 999) / 1000 = 3: onProgress() acts from
    // 2.5 s on, this limit at 3 and the response limit at 5.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    // A backstop only: onProgress gives up first, without the QUIT curl would
    // say (and wait for) after its own response time-out.
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, idleSeconds + 2);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, data->errorBuffer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &State::onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, data);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &State::onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, data);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &State::onRead);
    curl_easy_setopt(handle, CURLOPT_READDATA, data);
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &State::onDebug);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, data);
    // curl calls the debug function only in verbose mode; without it lastActivity would miss the
    // commands and replies.
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &State::onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, data);
    // The progress function is off by default; stops and the idle limit both depend on it.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &State::onOpenSocket);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, data);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &State::onCloseSocket);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, data);
    return true;
}

// With CURLUSESSL_ALL the transfer fails with CURLE_USE_SSL_FAILED when the server offers no
// upgrade, instead of going on in clear. createHandle() sets the opposite, so this comes after it
// and before perform().
void CurlConnection::requireTlsUpgrade() {
    curl_easy_setopt(state->handle, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
}

bool CurlConnection::hasHandle() const {
    return state->handle != nullptr;
}

// curl copies the strings it is given: the arguments need not outlive the call.
void CurlConnection::setUrl(const QByteArray& url) {
    curl_easy_setopt(state->handle, CURLOPT_URL, url.constData());
}

void CurlConnection::setLogin(const QByteArray& userName, const QByteArray& password,
                              const char* loginOptions) {
    curl_easy_setopt(state->handle, CURLOPT_USERNAME, userName.constData());
    curl_easy_setopt(state->handle, CURLOPT_PASSWORD, password.constData());
    if (loginOptions) {
        curl_easy_setopt(state->handle, CURLOPT_LOGIN_OPTIONS, loginOptions);
    }
}

// Null gives the choice of command back to curl and lets it transfer a body again. The setting
// stays for later transfers until replaced.
void CurlConnection::setCommand(const char* command) {
    curl_easy_setopt(state->handle, CURLOPT_CUSTOMREQUEST, command);
    curl_easy_setopt(state->handle, CURLOPT_NOBODY, command ? 1L : 0L);
}

// The recipients' list is the one option curl does not copy: it stays here
// until clearMessage().
bool CurlConnection::setMessage(const QByteArray& sender, const QByteArrayList& recipients,
                                const QByteArray& message) {
    clearMessage();
    curl_slist* list = nullptr;
    for (const QByteArray& recipient : recipients) {
        curl_slist* longer = curl_slist_append(list, recipient.constData());
        // On failure curl_slist_append() returns null and leaves the list as it was, so list still
        // has to be freed.
        if (!longer) {
            curl_slist_free_all(list);
            return false;
        }
        list = longer;
    }
    state->recipients = list;
    // Only the address is kept: a temporary passed as message would be gone by the time onRead()
    // copies from it.
    state->upload = &message;
    state->uploaded = 0;
    curl_easy_setopt(state->handle, CURLOPT_MAIL_FROM, sender.constData());
    curl_easy_setopt(state->handle, CURLOPT_MAIL_RCPT, list);
    curl_easy_setopt(state->handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(state->handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    return true;
}

void CurlConnection::clearMessage() {
    state->upload = nullptr;
    if (state->handle) {
        // The handle lets go of the list before it is freed; otherwise it would keep a dangling
        // pointer.
        curl_easy_setopt(state->handle, CURLOPT_MAIL_RCPT, nullptr);
        curl_easy_setopt(state->handle, CURLOPT_UPLOAD, 0L);
    }
    curl_slist_free_all(state->recipients);
    state->recipients = nullptr;
}

// While this is false, onOpenSocket() refuses and a transfer that needs a new connection fails,
// where curl would otherwise silently replace a kept one that has gone.
void CurlConnection::allowOpening(bool allowed) {
    state->opening = allowed;
}

bool CurlConnection::hasSocket() const {
    return !state->sockets.isEmpty();
}

// Wipes the outcome of the previous transfer, so its failure has to be read before. uploaded is
// not reset: sending again takes another setMessage(). heardFromServer is left alone too: on a
// reused connection it is still true and the idle limit runs at once.
bool CurlConnection::perform() {
    state->lastReply.clear();
    state->stopped = state->stalled = false;
    state->lastActivity = State::Clock::now();
    state->lastCount = -1;
    state->errorBuffer[0] = '\0';
    state->busy = true;
    state->code = curl_easy_perform(state->handle);
    state->busy = false;
    return state->code == CURLE_OK;
}

bool CurlConnection::busy() const {
    return state->busy;
}

// Meant for hooks that run inside perform(): the flags are plain bools without locking. Shutting
// the sockets down wakes curl, and stopped makes the next onProgress() abort. Returns false when
// nothing runs.
bool CurlConnection::stopRunningTransfer() {
    if (!state->handle || !state->busy) {
        return false;
    }
    state->dropConnection();
    state->stopped = true;
    return true;
}

// The sockets are shut down first so that the cleanup does not wait for the server's answer to a
// goodbye. curl_easy_cleanup() can still call onCloseSocket() and other callbacks, so State and
// its owner have to be alive. A second call finds nothing left to do.
void CurlConnection::release() {
    if (state->handle) {
        state->dropConnection();
        curl_easy_cleanup(state->handle);
        state->handle = nullptr;
        state->sockets.clear();
    }
    clearMessage();
}

// shutdown() and not close(): the descriptors still belong to curl, which gives them back through
// onCloseSocket(). Closed here, a number could be reused for another file and then closed a second
// time.
void CurlConnection::State::dropConnection() {
    for (const curl_socket_t socket : std::as_const(sockets)) {
        ::shutdown(socket, SHUT_RDWR);
    }
}

// To be asked before the other texts: a stop or a stall also leaves some curl error in code, which
// could read as a broken connection. An empty string means neither happened.
QString CurlConnection::interruption(const QString& server) const {
    if (state->stopped) {
        return TransferFailure::stopText();
    }
    if (state->stalled || state->code == CURLE_OPERATION_TIMEDOUT) {
        return QStringLiteral("le serveur %1 ne répond plus").arg(server);
    }
    return {};
}

bool CurlConnection::loginDenied() const {
    return state->code == CURLE_LOGIN_DENIED;
}

// curl counts the bytes it wrote, the dots it doubled among them, but not
// the end-of-data line it says after them.
bool CurlConnection::lostAfterMessage() const {
    // True when the whole message went out but the transfer still failed, so the server may have
    // taken it and sending again could duplicate it. Needs upload, so it has to be asked before
    // clearMessage().
    const QByteArray* message = state->upload;
    if (!message || !state->handle || state->stopped || state->code == CURLE_OK ||
        state->code == CURLE_SEND_ERROR || state->uploaded != message->size()) {
        return false;
    }
    curl_off_t written = 0;
    if (curl_easy_getinfo(state->handle, CURLINFO_SIZE_UPLOAD_T, &written) != CURLE_OK) {
        return false;
    }
    // For "a\r\n.b\r\n", 7 bytes with one line starting with a dot, curl writes 8: the count has
    // to reach 7 + 1.
    return written >= message->size() + message->count("\r\n.");
}

// perform() empties the buffer, so a text in it belongs to the last transfer; curl does not fill
// it for every error.
QString CurlConnection::detail() const {
    return QStringLiteral(" (%1)").arg(state->errorBuffer[0]
                                           ? QString::fromUtf8(state->errorBuffer)
                                           : QString::fromUtf8(curl_easy_strerror(state->code)));
}

QString CurlConnection::transferFailure(const QString& host, const QString& server,
                                        const QString& protocol) const {
    switch (state->code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("serveur %1 introuvable").arg(host) + detail();
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("connexion impossible au serveur %1").arg(server) + detail();
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("connexion interrompue par le serveur %1").arg(server) + detail();
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("réponse inattendue du serveur %1 : %2")
            .arg(server, protocolText(state->lastReply));
    default:
        return QStringLiteral("erreur %1 avec %2").arg(protocol, server) + detail();
    }
}

// Tested in the same order as interruption(), since shutting the sockets down makes code
// misleading. TLS and login failures come out as Other; tlsFailure() and loginDenied() tell them
// apart.
TransferFailure::Cause CurlConnection::failureCause() const {
    using Cause = TransferFailure::Cause;
    if (state->stopped) {
        return Cause::Stopped;
    }
    if (state->stalled) {
        return Cause::NoAnswer;
    }
    switch (state->code) {
    case CURLE_OK:
        return Cause::None;
    case CURLE_OPERATION_TIMEDOUT:
        return Cause::NoAnswer;
    case CURLE_COULDNT_RESOLVE_HOST:
        return Cause::HostNotFound;
    case CURLE_COULDNT_CONNECT:
        return Cause::ConnectionRefused;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return Cause::ConnectionLost;
    default:
        return Cause::Other;
    }
}

QString CurlConnection::tlsFailure(const QString& host, const QString& server,
                                   const QString& upgradeCommand) const {
    // An empty result means the code is not one of those handled here, and another method has to
    // describe the failure.
    switch (state->code) {
    case CURLE_USE_SSL_FAILED:
        return ServerEndpoint::secureFailure(
            QStringLiteral("le serveur %1 ne propose pas %2").arg(server, upgradeCommand));
    case CURLE_PEER_FAILED_VERIFICATION: {
        long result = X509_V_OK;
        curl_easy_getinfo(state->handle, CURLINFO_SSL_VERIFYRESULT, &result);
        switch (result) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return ServerEndpoint::expiredCertificate(host);
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_CERT_UNTRUSTED:
        case X509_V_ERR_CERT_REJECTED:
        case X509_V_ERR_INVALID_CA:
            return ServerEndpoint::untrustedCertificate(host);
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return ServerEndpoint::certificateForAnotherName(host);
        default:
            // curl checks the name itself, once the chain has verified, and
            // says so only in its text; the result is then still unset.
            if (QByteArrayView(state->errorBuffer).contains("target host name")) {
                return ServerEndpoint::certificateForAnotherName(host);
            }
            return ServerEndpoint::secureFailure(
                QStringLiteral("certificat du serveur %1 refusé (%2)")
                    .arg(host, QString::fromUtf8(X509_verify_cert_error_string(result))));
        }
    }
    case CURLE_SSL_CACERT_BADFILE:
        // No authority to check the server against (a machine without its
        // store of authorities): the server is not trusted, as for POP3.
        return ServerEndpoint::untrustedCertificate(host);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return ServerEndpoint::secureFailure(
            QStringLiteral("échec de la négociation TLS avec le serveur %1").arg(server) +
            detail());
    default:
        return {};
    }
}

size_t CurlConnection::State::onHeader(char* data, size_t size, size_t count, void* pointer) {
    auto* state = static_cast<State*>(pointer);
    QByteArray line(data, qsizetype(size * count));
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    state->lastReply = line;
    state->owner.replyLine(line);
    // Any other count would make curl abort the transfer with a write error.
    return size * count;
}

// Nothing the client asks for comes as data; without this curl would print
// whatever did on the standard output.
size_t CurlConnection::State::onBody(char*, size_t size, size_t count, void*) {
    return size * count;
}

size_t CurlConnection::State::onRead(char* buffer, size_t size, size_t count, void* pointer) {
    auto* state = static_cast<State*>(pointer);
    if (!state->upload) {
        return 0;
    }
    // A 100000-byte message and a 65536-byte buffer give 65536, then 34464, then 0, which tells
    // curl that the data is complete.
    const size_t left = size_t(state->upload->size() - state->uploaded);
    const size_t length = qMin(left, size * count);
    std::memcpy(buffer, state->upload->constData() + state->uploaded, length);
    state->uploaded += qsizetype(length);
    return length;
}

int CurlConnection::State::onDebug(CURL*, curl_infotype type, char* data, size_t size,
                                   void* pointer) {
    auto* state = static_cast<State*>(pointer);
    // TLS records and curl's own remarks are ignored: a handshake must not pass for a word from
    // the server, which would set heardFromServer and start the idle limit early.
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT && type != CURLINFO_DATA_IN &&
        type != CURLINFO_DATA_OUT) {
        return 0;
    }
    state->lastActivity = Clock::now();
    if (type == CURLINFO_HEADER_IN || type == CURLINFO_DATA_IN) {
        state->heardFromServer = true;
    }
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) {
        return 0;
    }
    const bool outgoing = type == CURLINFO_HEADER_OUT;
    // One call may carry several lines, and the last '\n' leaves an empty piece behind it:
    // "A\r\nB\r\n" gives A, B and an empty one that is dropped.
    for (QByteArray line : QByteArray(data, qsizetype(size)).split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (!line.isEmpty()) {
            state->owner.protocolLine(std::move(line), outgoing);
        }
    }
    return 0;
}

int CurlConnection::State::onProgress(void* pointer, curl_off_t, curl_off_t received, curl_off_t,
                                      curl_off_t sent) {
    auto* state = static_cast<State*>(pointer);
    const auto now = Clock::now();
    if (received + sent != state->lastCount) {
        state->lastCount = received + sent;
        state->lastActivity = now;
    }
    if (state->stopped) {
        return 1; // stopRunningTransfer() was called back from the observer
    }
    if (!state->owner.transferGoesOn(qint64(sent))) {
        state->stopped = true;
        // A nonzero return aborts the transfer; the shutdown before it keeps curl from a polite
        // goodbye to a server that may not answer.
        state->dropConnection();
        return 1;
    }
    if (state->heardFromServer &&
        now - state->lastActivity >=
            std::chrono::milliseconds(qMax(1, state->owner.idleTimeoutMs()))) {
        state->stalled = true;
        state->dropConnection();
        return 1;
    }
    return 0;
}

curl_socket_t CurlConnection::State::onOpenSocket(void* pointer, curlsocktype,
                                                  curl_sockaddr* address) {
    auto* state = static_cast<State*>(pointer);
    if (!state->opening) {
        return CURL_SOCKET_BAD;
    }
    const curl_socket_t socket =
        ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket != CURL_SOCKET_BAD) {
        // Recorded before the hook runs, so hasSocket() is already true inside socketOpened().
        state->sockets.insert(socket);
        state->heardFromServer = false;
        state->owner.socketOpened();
    }
    return socket;
}

int CurlConnection::State::onCloseSocket(void* pointer, curl_socket_t socket) {
    auto* state = static_cast<State*>(pointer);
    // Forgotten before it is closed: the system may hand the number out again at once, and
    // dropConnection() would then shut down an unrelated socket.
    state->sockets.remove(socket);
    return ::close(socket);
}
