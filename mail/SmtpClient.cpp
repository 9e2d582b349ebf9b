#include "mail/SmtpClient.h"
#include "mail/TransferObserver.h"

#include <QSet>
#include <QUrl>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

QString protocolText(QByteArrayView line) {
    return QString::fromUtf8(line.data(), line.size());
}

bool isPlainAddress(const QString& address) {
    for (const QChar c : address) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('<') ||
            c == QLatin1Char('>')) {
            return false;
        }
    }
    return true;
}

void setError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

// The three-digit code of an SMTP reply line, 0 when there is none.
int replyCode(const QByteArray& line) {
    bool ok = false;
    const int code = line.left(3).toInt(&ok);
    return ok ? code : 0;
}

} // namespace

// One libcurl easy handle per session, so that the connection and its
// authentication serve every send() until disconnect(); a NOOP makes curl
// greet, say EHLO (HELO when refused) and authenticate within connect(). Mode
// Automatic asks curl for AUTH LOGIN only: when the EHLO reply lists AUTH
// without LOGIN, curl 7.88 gives up with CURLE_LOGIN_DENIED before any AUTH,
// and connect() starts again without credentials (with no AUTH listed at all,
// curl itself goes on without authenticating).
struct SmtpClient::Session {
    explicit Session(SmtpClient& client) : client(client) {}
    ~Session() { close(true); }

    SmtpClient& client;
    CURL* handle = nullptr;
    bool open = false;
    bool busy = false;
    QSet<curl_socket_t> sockets;
    QByteArrayList ehloReply;

    // The state of the running call.
    const QByteArray* upload = nullptr;
    qsizetype uploaded = 0;
    bool reportProgress = false;
    QByteArray lastReply;
    QByteArray lastVerb;
    // The first 4xx or 5xx reply of the call and the command it answered:
    // curl may say QUIT after it, and the reply to that comes last.
    QByteArray refusal;
    QByteArray refusedVerb;
    bool opening = false; // curl may (re)open the connection
    bool authExchange = false;
    bool stopped = false;
    bool stalled = false;
    bool heardFromServer = true;
    Clock::time_point lastActivity;
    curl_off_t lastCount = -1;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    bool start(bool credentials);
    CURLcode run(QString* error);
    void close(bool quit);
    void dropConnection();
    bool offersLogin() const;
    QString failure(CURLcode code) const;
    QString serverName() const {
        return client.host + QLatin1Char(':') + QString::number(client.port);
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* session);
    static size_t onBody(char* data, size_t size, size_t count, void* session);
    static size_t onRead(char* buffer, size_t size, size_t count, void* session);
    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* session);
    static int onProgress(void* session, curl_off_t, curl_off_t received, curl_off_t,
                          curl_off_t sent);
    static curl_socket_t onOpenSocket(void* session, curlsocktype, curl_sockaddr* address);
    static int onCloseSocket(void* session, curl_socket_t socket);
};

bool SmtpClient::Session::start(bool credentials) {
    handle = curl_easy_init();
    if (!handle) {
        return false;
    }
    const long idleTimeout = qMax(1, client.idleTimeoutSeconds);
    QUrl url;
    url.setScheme(QStringLiteral("smtp"));
    url.setHost(client.host);
    url.setPort(client.port);
    curl_easy_setopt(handle, CURLOPT_URL, url.toEncoded().constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(handle, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXCONNECTS, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, long(qMax(1, client.connectTimeoutSeconds)));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, idleTimeout);
    // A backstop only: onProgress gives up first, without the QUIT curl would
    // say (and wait for) after its own response time-out.
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, idleTimeout + 2);
    if (credentials) {
        const QByteArray user = client.userName.toUtf8();
        const QByteArray password = client.password.toUtf8();
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
        if (client.authenticationMode == Automatic) {
            curl_easy_setopt(handle, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
        }
    }
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Session::onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Session::onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &Session::onRead);
    curl_easy_setopt(handle, CURLOPT_READDATA, this);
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

// One transfer with the options set by the caller. On failure the session
// is over: curl has closed its connection.
CURLcode SmtpClient::Session::run(QString* error) {
    lastReply.clear();
    refusal.clear();
    refusedVerb.clear();
    stopped = stalled = authExchange = false;
    lastActivity = Clock::now();
    lastCount = -1;
    errorBuffer[0] = '\0';
    busy = true;
    const CURLcode code = curl_easy_perform(handle);
    busy = false;
    if (code != CURLE_OK) {
        setError(error, failure(code));
    }
    return code;
}

void SmtpClient::Session::close(bool quit) {
    if (handle && busy) {
        // Called back from inside the running transfer: the socket goes now,
        // the handle when curl has returned.
        dropConnection();
        stopped = true;
        open = false;
        return;
    }
    // Our own QUIT rather than the one of curl_easy_cleanup(), which goes
    // through an internal handle of curl's and so never reaches the console;
    // and none on a connection already gone, which curl would open again.
    if (handle && quit && open && !sockets.isEmpty()) {
        opening = false;
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "QUIT");
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        run(nullptr);
    }
    open = false;
    if (handle) {
        dropConnection();
        curl_easy_cleanup(handle);
        handle = nullptr;
        sockets.clear();
    }
}

void SmtpClient::Session::dropConnection() {
    for (const curl_socket_t socket : std::as_const(sockets)) {
        ::shutdown(socket, SHUT_RDWR);
    }
}

// Whether the EHLO reply lists AUTH LOGIN, in the standard form or the old
// "AUTH=" one.
bool SmtpClient::Session::offersLogin() const {
    for (const QByteArray& line : ehloReply) {
        const QByteArray text = line.mid(4).trimmed().toUpper();
        if (!text.startsWith("AUTH ") && !text.startsWith("AUTH=")) {
            continue;
        }
        const QByteArrayList mechanisms = text.mid(5).simplified().replace('=', ' ').split(' ');
        if (mechanisms.contains("LOGIN")) {
            return true;
        }
    }
    return false;
}

QString SmtpClient::Session::failure(CURLcode code) const {
    if (stopped) {
        return QStringLiteral("Arrêt demandé");
    }
    if (stalled || code == CURLE_OPERATION_TIMEDOUT) {
        return QStringLiteral("le serveur %1 ne répond plus").arg(serverName());
    }
    if (!refusal.isEmpty()) {
        const QString reply = protocolText(refusal);
        if (refusedVerb.isEmpty()) {
            return QStringLiteral("connexion refusée par %1 : %2").arg(serverName(), reply);
        }
        if (refusedVerb == "MAIL") {
            return QStringLiteral("expéditeur refusé : %1").arg(reply);
        }
        if (refusedVerb == "RCPT") {
            return QStringLiteral("destinataire refusé : %1").arg(reply);
        }
        if (refusedVerb == "DATA") {
            return QStringLiteral("message refusé : %1").arg(reply);
        }
        if (refusedVerb == "AUTH") {
            return QStringLiteral("authentification refusée : %1").arg(reply);
        }
        return QStringLiteral("%1 refusé : %2").arg(QString::fromLatin1(refusedVerb), reply);
    }
    const QString detail =
        QStringLiteral(" (%1)").arg(errorBuffer[0] ? QString::fromUtf8(errorBuffer)
                                                   : QString::fromUtf8(curl_easy_strerror(code)));
    switch (code) {
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("authentification impossible : le serveur %1 ne propose aucune "
                              "méthode connue")
                   .arg(serverName()) +
               detail;
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("serveur %1 introuvable").arg(client.host) + detail;
    case CURLE_COULDNT_CONNECT:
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
        return QStringLiteral("erreur SMTP avec %1").arg(serverName()) + detail;
    }
}

size_t SmtpClient::Session::onHeader(char* data, size_t size, size_t count, void* pointer) {
    auto* session = static_cast<Session*>(pointer);
    QByteArray line(data, qsizetype(size * count));
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    session->lastReply = line;
    if (replyCode(line) >= 400 && session->refusal.isEmpty()) {
        session->refusal = line;
        session->refusedVerb = session->lastVerb;
    }
    if (session->lastVerb == "EHLO") {
        session->ehloReply.append(line);
    }
    return size * count;
}

size_t SmtpClient::Session::onBody(char*, size_t size, size_t count, void*) {
    return size * count;
}

size_t SmtpClient::Session::onRead(char* buffer, size_t size, size_t count, void* pointer) {
    auto* session = static_cast<Session*>(pointer);
    if (!session->upload) {
        return 0;
    }
    const size_t left = size_t(session->upload->size() - session->uploaded);
    const size_t length = qMin(left, size * count);
    std::memcpy(buffer, session->upload->constData() + session->uploaded, length);
    session->uploaded += qsizetype(length);
    return length;
}

int SmtpClient::Session::onDebug(CURL*, curl_infotype type, char* data, size_t size,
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
        // The exchange from AUTH to its final reply stays out of the console:
        // our lines carry the credentials, the server's 334 lines prompt for them.
        if (outgoing) {
            if (session->authExchange) {
                continue;
            }
            const int space = line.indexOf(' ');
            QByteArray verb = (space < 0 ? line : line.left(space)).toUpper();
            if (verb.contains(':')) {
                verb.truncate(verb.indexOf(':'));
            }
            session->lastVerb = verb;
            if (verb == "AUTH") {
                session->authExchange = true;
                line = "AUTH ****";
            }
        } else if (session->authExchange) {
            if (line.startsWith("334")) {
                continue;
            }
            session->authExchange = false;
        }
        if (session->client.onProtocolLine) {
            session->client.onProtocolLine(protocolText(line), outgoing);
        }
    }
    return 0;
}

int SmtpClient::Session::onProgress(void* pointer, curl_off_t, curl_off_t received, curl_off_t,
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
    if (session->reportProgress && session->client.observer && session->upload) {
        // What curl counts includes the dots it adds to the data.
        const qint64 count = qMin<qint64>(sent, session->upload->size());
        if (!session->client.observer->work(count)) {
            session->stopped = true;
            session->dropConnection();
            return 1;
        }
    }
    // Until the server has said its first word the connect time-out applies.
    const auto idleLimit = std::chrono::seconds(qMax(1, session->client.idleTimeoutSeconds));
    if (session->heardFromServer && now - session->lastActivity >= idleLimit) {
        session->stalled = true;
        session->dropConnection();
        return 1;
    }
    return 0;
}

curl_socket_t SmtpClient::Session::onOpenSocket(void* pointer, curlsocktype,
                                                curl_sockaddr* address) {
    auto* session = static_cast<Session*>(pointer);
    if (!session->opening) {
        return CURL_SOCKET_BAD;
    }
    const curl_socket_t socket =
        ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket != CURL_SOCKET_BAD) {
        session->sockets.insert(socket);
        session->heardFromServer = false;
        session->ehloReply.clear();
    }
    return socket;
}

int SmtpClient::Session::onCloseSocket(void* pointer, curl_socket_t socket) {
    auto* session = static_cast<Session*>(pointer);
    session->sockets.remove(socket);
    return ::close(socket);
}

SmtpClient::SmtpClient() : session(std::make_unique<Session>(*this)) {}

SmtpClient::~SmtpClient() = default;

void SmtpClient::setObserver(TransferObserver* value) {
    observer = value;
}

bool SmtpClient::connected() const {
    return session->open;
}

bool SmtpClient::connect(QString* error) {
    if (session->open) {
        return true;
    }
    if (session->busy) {
        setError(error, QStringLiteral("une opération SMTP est déjà en cours"));
        return false;
    }
    if (host.isEmpty()) {
        setError(error, QStringLiteral("aucun serveur SMTP indiqué"));
        return false;
    }
    session->close(true);
    session->opening = true;
    const bool credentials = authenticationMode != NoAuthentication && !userName.isEmpty();
    bool started = session->start(credentials);
    if (started) {
        curl_easy_setopt(session->handle, CURLOPT_CUSTOMREQUEST, "NOOP");
        curl_easy_setopt(session->handle, CURLOPT_NOBODY, 1L);
    }
    session->lastVerb.clear();
    CURLcode code = started ? session->run(error) : CURLE_FAILED_INIT;
    if (code == CURLE_LOGIN_DENIED && credentials && authenticationMode == Automatic &&
        !session->offersLogin()) {
        session->close(true);
        session->opening = true;
        started = session->start(false);
        if (started) {
            curl_easy_setopt(session->handle, CURLOPT_CUSTOMREQUEST, "NOOP");
            curl_easy_setopt(session->handle, CURLOPT_NOBODY, 1L);
        }
        session->lastVerb.clear();
        code = started ? session->run(error) : CURLE_FAILED_INIT;
    }
    if (!started) {
        setError(error, QStringLiteral("libcurl indisponible"));
    }
    if (code != CURLE_OK) {
        session->close(false);
        return false;
    }
    curl_easy_setopt(session->handle, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(session->handle, CURLOPT_NOBODY, 0L);
    session->open = true;
    return true;
}

bool SmtpClient::send(const QByteArray& message, const QString& sender,
                      const QStringList& recipients, QString* error) {
    if (session->busy) {
        setError(error, QStringLiteral("une opération SMTP est déjà en cours"));
        return false;
    }
    if (recipients.isEmpty()) {
        // curl would take a transfer without recipients for a plain command.
        setError(error, QStringLiteral("aucun destinataire"));
        return false;
    }
    if (!isPlainAddress(sender)) {
        setError(error, QStringLiteral("adresse d'expéditeur invalide : %1").arg(sender));
        return false;
    }
    for (const QString& recipient : recipients) {
        if (recipient.isEmpty() || !isPlainAddress(recipient)) {
            setError(error, QStringLiteral("adresse de destinataire invalide : %1").arg(recipient));
            return false;
        }
    }
    if (!session->open && !connect(error)) {
        return false;
    }

    CURL* handle = session->handle;
    curl_slist* envelope = nullptr;
    for (const QString& recipient : recipients) {
        const QByteArray address = (QLatin1Char('<') + recipient + QLatin1Char('>')).toUtf8();
        curl_slist* longer = curl_slist_append(envelope, address.constData());
        if (!longer) {
            curl_slist_free_all(envelope);
            setError(error, QStringLiteral("mémoire insuffisante"));
            return false;
        }
        envelope = longer;
    }
    const QByteArray from = (QLatin1Char('<') + sender + QLatin1Char('>')).toUtf8();
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, envelope);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    // A connection the server closed since is opened again, and authenticated
    // again, by curl itself.
    session->opening = true;
    session->upload = &message;
    session->uploaded = 0;
    session->reportProgress = true;
    if (observer) {
        observer->workBegin(message.size());
    }
    const CURLcode code = session->run(error);
    if (observer) {
        observer->workEnd();
    }
    session->upload = nullptr;
    session->reportProgress = false;
    if (session->handle) {
        curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, nullptr);
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 0L);
    }
    curl_slist_free_all(envelope);
    if (code != CURLE_OK) {
        session->close(false);
        return false;
    }
    return true;
}

void SmtpClient::disconnect() {
    session->close(true);
}
