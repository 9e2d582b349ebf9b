#include "mail/Pop3Client.h"
#include "mail/TransferObserver.h"

#include <QSet>
#include <QUrl>
#include <cerrno>
#include <chrono>
#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

QString protocolText(QByteArrayView line) {
    return QString::fromUtf8(line.data(), line.size());
}

bool hasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

void setError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

} // namespace

// One libcurl easy handle per session: curl keeps the connection, and so the
// login, between the transfers of one handle. The login is ours, USER and PASS
// sent as commands with no credentials given to curl, since curl 7.88 has no
// option that forces it over SASL or APOP. On a -ERR curl says QUIT before it
// closes, which would carry out the marked deletions; so every failure, like
// abandon(), shuts the socket down first and ends the session, and only
// connect() may open a connection (curl would otherwise open one, not logged
// in, behind the caller's back). Destroying the client abandons the session.
struct Pop3Client::Session {
    explicit Session(Pop3Client& client) : client(client) {}
    ~Session() { close(false); }

    Pop3Client& client;
    CURL* handle = nullptr;
    bool open = false;
    bool opening = false; // only connect() may open a socket
    bool busy = false;
    QSet<curl_socket_t> sockets;

    // The state of the running call.
    QByteArray* body = nullptr;
    bool reportProgress = false;
    QByteArray lastReply;
    QByteArray lastVerb; // of the last command sent; never its argument
    bool refused = false;
    bool stopped = false;
    bool stalled = false;
    bool heardFromServer = false;
    Clock::time_point lastActivity;
    curl_off_t lastCount = -1;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    bool start();
    bool run(const QByteArray& path, const QByteArray& command, QByteArray* data, bool progress,
             QString* error);
    void close(bool quit);
    void dropConnection();
    bool connectionAlive() const;
    QString failure(CURLcode code) const;
    QString serverName() const {
        return client.host + QLatin1Char(':') + QString::number(client.port);
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* session);
    static size_t onBody(char* data, size_t size, size_t count, void* session);
    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* session);
    static int onProgress(void* session, curl_off_t, curl_off_t received, curl_off_t,
                          curl_off_t sent);
    static curl_socket_t onOpenSocket(void* session, curlsocktype, curl_sockaddr* address);
    static int onCloseSocket(void* session, curl_socket_t socket);
};

bool Pop3Client::Session::start() {
    handle = curl_easy_init();
    if (!handle) {
        return false;
    }
    const long connectTimeout = qMax(1, client.connectTimeoutSeconds);
    const long idleTimeout = qMax(1, client.idleTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "pop3");
    curl_easy_setopt(handle, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXCONNECTS, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, connectTimeout);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, idleTimeout);
    // A backstop only: onProgress gives up first, without the QUIT curl would
    // say (and wait for) after its own response time-out.
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, idleTimeout + 2);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Session::onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Session::onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &Session::onDebug);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Session::onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &Session::onOpenSocket);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &Session::onCloseSocket);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, this);
    return true;
}

// One transfer on the session's connection: the command alone when command
// is set (with data, its multi-line answer), else RETR of the message path.
// On failure the session is over.
bool Pop3Client::Session::run(const QByteArray& path, const QByteArray& command, QByteArray* data,
                              bool progress, QString* error) {
    if (!handle) {
        setError(error, QStringLiteral("pas de session POP3 ouverte"));
        return false;
    }
    if (busy) {
        setError(error, QStringLiteral("une opération POP3 est déjà en cours"));
        return false;
    }
    QUrl url;
    url.setScheme(QStringLiteral("pop3"));
    url.setHost(client.host);
    url.setPort(client.port);
    url.setPath(QLatin1Char('/') + QString::fromLatin1(path));
    curl_easy_setopt(handle, CURLOPT_URL, url.toEncoded().constData());
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST,
                     command.isEmpty() ? nullptr : command.constData());
    curl_easy_setopt(handle, CURLOPT_NOBODY, data ? 0L : 1L);
    body = data;
    reportProgress = progress;
    lastReply.clear();
    refused = stopped = stalled = false;
    lastActivity = Clock::now();
    lastCount = -1;
    errorBuffer[0] = '\0';

    busy = true;
    const CURLcode code = curl_easy_perform(handle);
    busy = false;
    body = nullptr;
    reportProgress = false;

    if (code != CURLE_OK) {
        setError(error, failure(code));
        close(false);
        return false;
    }
    if (!connectionAlive()) {
        // curl takes the end of the connection for the end of a multi-line
        // answer: what came is only the beginning of it.
        if (data) {
            setError(error,
                     QStringLiteral("connexion interrompue par le serveur %1").arg(serverName()));
            close(false);
            return false;
        }
        close(false);
    }
    return true;
}

void Pop3Client::Session::close(bool quit) {
    if (handle && busy) {
        // Called back from inside the running transfer: the socket goes now,
        // the handle when curl has returned.
        dropConnection();
        stopped = true;
        open = false;
        return;
    }
    // Our own QUIT rather than the one of curl_easy_cleanup(), which goes
    // through an internal handle of curl's and so never reaches the console.
    if (handle && quit && open) {
        run({}, "QUIT", nullptr, false, nullptr);
    }
    open = false;
    opening = false;
    if (handle) {
        dropConnection();
        curl_easy_cleanup(handle);
        handle = nullptr;
        sockets.clear();
    }
}

void Pop3Client::Session::dropConnection() {
    for (const curl_socket_t socket : std::as_const(sockets)) {
        ::shutdown(socket, SHUT_RDWR);
    }
}

bool Pop3Client::Session::connectionAlive() const {
    if (sockets.isEmpty()) {
        return false;
    }
    for (const curl_socket_t socket : sockets) {
        char byte;
        const ssize_t got = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return false;
        }
    }
    return true;
}

QString Pop3Client::Session::failure(CURLcode code) const {
    if (stopped) {
        return QStringLiteral("Arrêt demandé");
    }
    if (stalled || code == CURLE_OPERATION_TIMEDOUT) {
        return QStringLiteral("le serveur %1 ne répond plus").arg(serverName());
    }
    if (refused || lastReply.startsWith("-ERR")) {
        const QString reply = protocolText(lastReply);
        if (lastVerb.isEmpty()) {
            return QStringLiteral("connexion refusée par %1 : %2").arg(serverName(), reply);
        }
        return QStringLiteral("%1 refusé : %2").arg(QString::fromLatin1(lastVerb), reply);
    }
    const QString detail =
        QStringLiteral(" (%1)").arg(errorBuffer[0] ? QString::fromUtf8(errorBuffer)
                                                   : QString::fromUtf8(curl_easy_strerror(code)));
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("serveur %1 introuvable").arg(client.host) + detail;
    case CURLE_COULDNT_CONNECT:
        if (!opening) {
            return QStringLiteral("connexion au serveur %1 perdue").arg(serverName());
        }
        return QStringLiteral("connexion impossible au serveur %1").arg(serverName()) + detail;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("connexion interrompue par le serveur %1").arg(serverName()) + detail;
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("réponse inattendue du serveur %1 : %2")
            .arg(serverName(), protocolText(lastReply));
    default:
        return QStringLiteral("erreur POP3 avec %1").arg(serverName()) + detail;
    }
}

size_t Pop3Client::Session::onHeader(char* data, size_t size, size_t count, void* pointer) {
    auto* session = static_cast<Session*>(pointer);
    QByteArray line(data, qsizetype(size * count));
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    session->lastReply = line;
    // A refusal of the capability list is part of curl's own opening; one of
    // our commands must not be followed by curl's QUIT.
    if (line.startsWith("-ERR") && session->lastVerb != "CAPA") {
        session->refused = true;
        session->dropConnection();
    }
    return size * count;
}

size_t Pop3Client::Session::onBody(char* data, size_t size, size_t count, void* pointer) {
    auto* session = static_cast<Session*>(pointer);
    if (session->body) {
        session->body->append(data, qsizetype(size * count));
    }
    return size * count;
}

int Pop3Client::Session::onDebug(CURL*, curl_infotype type, char* data, size_t size,
                                 void* pointer) {
    auto* session = static_cast<Session*>(pointer);
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT && type != CURLINFO_DATA_IN &&
        type != CURLINFO_DATA_OUT) {
        return 0;
    }
    session->lastActivity = Clock::now();
    if (type == CURLINFO_HEADER_IN || type == CURLINFO_DATA_IN) {
        session->heardFromServer = true;
    }
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) {
        return 0;
    }
    const bool outgoing = type == CURLINFO_HEADER_OUT;
    for (QByteArray line : QByteArray(data, qsizetype(size)).split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.isEmpty()) {
            continue;
        }
        if (outgoing) {
            const int space = line.indexOf(' ');
            session->lastVerb = (space < 0 ? line : line.left(space)).toUpper();
            if (session->lastVerb == "PASS" || session->lastVerb == "APOP" ||
                session->lastVerb == "AUTH") {
                line = session->lastVerb + " ****";
            }
        }
        if (session->client.onProtocolLine) {
            session->client.onProtocolLine(protocolText(line), outgoing);
        }
    }
    return 0;
}

int Pop3Client::Session::onProgress(void* pointer, curl_off_t, curl_off_t received, curl_off_t,
                                    curl_off_t sent) {
    auto* session = static_cast<Session*>(pointer);
    const auto now = Clock::now();
    if (received + sent != session->lastCount) {
        session->lastCount = received + sent;
        session->lastActivity = now;
    }
    if (session->stopped) {
        return 1; // close() was called back from the observer
    }
    // The count is of the message as it is delivered, without the dots the
    // server adds, as the size LIST gives.
    if (session->reportProgress && session->client.observer && session->body &&
        !session->client.observer->work(session->body->size())) {
        session->stopped = true;
        session->dropConnection();
        return 1;
    }
    // Until the server has said its first word the connect time-out applies.
    const bool waiting = session->heardFromServer || !session->opening;
    if (waiting && now - session->lastActivity >=
                       std::chrono::seconds(qMax(1, session->client.idleTimeoutSeconds))) {
        session->stalled = true;
        session->dropConnection();
        return 1;
    }
    return 0;
}

curl_socket_t Pop3Client::Session::onOpenSocket(void* pointer, curlsocktype,
                                                curl_sockaddr* address) {
    auto* session = static_cast<Session*>(pointer);
    if (!session->opening) {
        return CURL_SOCKET_BAD; // the session's connection is gone; so is its login
    }
    const curl_socket_t socket =
        ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket != CURL_SOCKET_BAD) {
        session->sockets.insert(socket);
        session->heardFromServer = false;
    }
    return socket;
}

int Pop3Client::Session::onCloseSocket(void* pointer, curl_socket_t socket) {
    auto* session = static_cast<Session*>(pointer);
    session->sockets.remove(socket);
    return ::close(socket);
}

Pop3Client::Pop3Client() : session(std::make_unique<Session>(*this)) {}

Pop3Client::~Pop3Client() = default;

void Pop3Client::setObserver(TransferObserver* value) {
    observer = value;
}

bool Pop3Client::connected() const {
    return session->open;
}

bool Pop3Client::connect(QString* error) {
    if (session->open) {
        return true;
    }
    if (session->busy) {
        setError(error, QStringLiteral("une opération POP3 est déjà en cours"));
        return false;
    }
    if (host.isEmpty()) {
        setError(error, QStringLiteral("aucun serveur POP3 indiqué"));
        return false;
    }
    if (hasLineBreak(userName) || hasLineBreak(password)) {
        setError(error, QStringLiteral("nom d'utilisateur ou mot de passe invalide"));
        return false;
    }
    session->close(false);
    if (!session->start()) {
        setError(error, QStringLiteral("libcurl indisponible"));
        return false;
    }
    session->opening = true;
    session->lastVerb.clear();
    // The first command makes curl connect and read the greeting (and the
    // capabilities, which it always asks for).
    const bool loggedIn = session->run({}, "USER " + userName.toUtf8(), nullptr, false, error) &&
                          session->run({}, "PASS " + password.toUtf8(), nullptr, false, error);
    session->opening = false;
    if (!loggedIn || !session->handle) {
        session->close(false);
        if (loggedIn) {
            setError(error, QStringLiteral("connexion interrompue par le serveur %1")
                                .arg(session->serverName()));
        }
        return false;
    }
    session->open = true;
    return true;
}

bool Pop3Client::count(int* messages, QString* error) {
    if (!session->run({}, "STAT", nullptr, false, error)) {
        return false;
    }
    // "+OK count octets"
    const QByteArrayList words = session->lastReply.split(' ');
    bool ok = false;
    const int value = words.value(1).toInt(&ok);
    if (!words.value(0).startsWith("+OK") || !ok || value < 0) {
        setError(
            error,
            QStringLiteral("réponse à STAT illisible : %1").arg(protocolText(session->lastReply)));
        return false;
    }
    *messages = value;
    return true;
}

bool Pop3Client::headers(int index, QByteArray* header, QString* error) {
    QByteArray text;
    if (!session->run({}, "TOP " + QByteArray::number(index) + " 0", &text, false, error)) {
        return false;
    }
    *header = std::move(text);
    return true;
}

qint64 Pop3Client::size(int index, QString* error) {
    if (!session->run({}, "LIST " + QByteArray::number(index), nullptr, false, error)) {
        return -1;
    }
    // "+OK index octets"
    const QByteArrayList words = session->lastReply.split(' ');
    bool ok = false;
    const qint64 value = words.value(2).toLongLong(&ok);
    return words.value(0).startsWith("+OK") && ok && value >= 0 ? value : -1;
}

// A -ERR is Refused, a transfer failure or an abort Failed. Either way the
// session is over: curl cannot keep it after a -ERR, and it is ended without
// QUIT, so the deletions marked in it are not carried out.
Pop3Client::Download Pop3Client::download(int index, QByteArray* message, QString* error) {
    QByteArray text;
    if (observer) {
        observer->workBegin(0);
    }
    const bool ok = session->run(QByteArray::number(index), {}, &text, true, error);
    if (observer) {
        observer->workEnd();
    }
    if (!ok) {
        return session->refused ? Download::Refused : Download::Failed;
    }
    *message = std::move(text);
    return Download::Ok;
}

bool Pop3Client::deleteMessage(int index, QString* error) {
    return session->run({}, "DELE " + QByteArray::number(index), nullptr, false, error);
}

void Pop3Client::disconnect() {
    session->close(true);
}

void Pop3Client::abandon() {
    session->close(false);
}
