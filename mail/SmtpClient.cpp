#include "mail/SmtpClient.h"
#include "mail/CurlConnection.h"
#include "mail/TransferObserver.h"

#include <QUrl>
#include <cstring>

namespace {

constexpr auto protocolText = &CurlConnection::protocolText;
constexpr auto setError = &CurlConnection::setError;

bool isPlainAddress(const QString& address) {
    for (const QChar c : address) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('<') ||
            c == QLatin1Char('>')) {
            return false;
        }
    }
    return true;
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
struct SmtpClient::Session : CurlConnection {
    // The idle timer runs until curl opens the first socket.
    explicit Session(SmtpClient& client) : client(client) { heardFromServer = true; }
    ~Session() override { close(true); }

    SmtpClient& client;
    bool open = false;
    QByteArrayList ehloReply;

    // The state of the running call.
    const QByteArray* upload = nullptr;
    qsizetype uploaded = 0;
    bool reportProgress = false;
    QByteArray lastVerb;
    // The first 4xx or 5xx reply of the call and the command it answered:
    // curl may say QUIT after it, and the reply to that comes last.
    QByteArray refusal;
    QByteArray refusedVerb;
    bool authExchange = false;

    bool start(bool credentials);
    CURLcode run(QString* error);
    void close(bool quit);
    bool offersLogin() const;
    QString failure(CURLcode code) const;
    QString serverName() const {
        return client.host + QLatin1Char(':') + QString::number(client.port);
    }

    static size_t onRead(char* buffer, size_t size, size_t count, void* session);

protected:
    void replyLine(const QByteArray& line) override;
    void protocolLine(QByteArray line, bool outgoing) override;
    bool transferGoesOn(curl_off_t sent) override;
    void socketOpened() override { ehloReply.clear(); }
    int idleTimeoutMs() const override { return client.idleTimeoutMs; }
};

bool SmtpClient::Session::start(bool credentials) {
    if (!createHandle("smtp", client.connectTimeoutMs)) {
        return false;
    }
    QUrl url;
    url.setScheme(QStringLiteral("smtp"));
    url.setHost(client.host);
    url.setPort(client.port);
    curl_easy_setopt(handle, CURLOPT_URL, url.toEncoded().constData());
    if (credentials) {
        const QByteArray user = client.userName.toUtf8();
        const QByteArray password = client.password.toUtf8();
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
        if (client.authenticationMode == Automatic) {
            curl_easy_setopt(handle, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
        }
    }
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &Session::onRead);
    curl_easy_setopt(handle, CURLOPT_READDATA, this);
    return true;
}

// One transfer with the options set by the caller. On failure the session
// is over: curl has closed its connection.
CURLcode SmtpClient::Session::run(QString* error) {
    refusal.clear();
    refusedVerb.clear();
    authExchange = false;
    const CURLcode code = perform();
    if (code != CURLE_OK) {
        setError(error, failure(code));
    }
    return code;
}

void SmtpClient::Session::close(bool quit) {
    if (stopRunningTransfer()) {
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
    release();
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
    const QString server = serverName();
    if (const QString reason = interruption(code, server); !reason.isEmpty()) {
        return reason;
    }
    if (!refusal.isEmpty()) {
        const QString reply = protocolText(refusal);
        if (refusedVerb.isEmpty()) {
            return QStringLiteral("connexion refusée par %1 : %2").arg(server, reply);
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
    if (code == CURLE_LOGIN_DENIED) {
        return QStringLiteral("authentification impossible : le serveur %1 ne propose aucune "
                              "méthode connue")
                   .arg(server) +
               detail(code);
    }
    return transferFailure(code, client.host, server, QStringLiteral("SMTP"));
}

void SmtpClient::Session::replyLine(const QByteArray& line) {
    if (replyCode(line) >= 400 && refusal.isEmpty()) {
        refusal = line;
        refusedVerb = lastVerb;
    }
    if (lastVerb == "EHLO") {
        ehloReply.append(line);
    }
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

void SmtpClient::Session::protocolLine(QByteArray line, bool outgoing) {
    // The exchange from AUTH to its final reply stays out of the console:
    // our lines carry the credentials, the server's 334 lines prompt for them.
    if (outgoing) {
        if (authExchange) {
            return;
        }
        const int space = line.indexOf(' ');
        QByteArray verb = (space < 0 ? line : line.left(space)).toUpper();
        if (verb.contains(':')) {
            verb.truncate(verb.indexOf(':'));
        }
        lastVerb = verb;
        if (verb == "AUTH") {
            authExchange = true;
            line = "AUTH ****";
        }
    } else if (authExchange) {
        if (line.startsWith("334")) {
            return;
        }
        authExchange = false;
    }
    if (client.onProtocolLine) {
        client.onProtocolLine(protocolText(line), outgoing);
    }
}

bool SmtpClient::Session::transferGoesOn(curl_off_t sent) {
    if (reportProgress && client.observer && upload) {
        // What curl counts includes the dots it adds to the data.
        return client.observer->work(qMin<qint64>(sent, upload->size()));
    }
    return true;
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
