#include "smtp/SmtpClient.h"
#include "net/CurlConnection.h"
#include "net/TransferObserver.h"

#include <QUrl>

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

// The message with every line ended by CRLF: a lone CR or a lone LF becomes
// a line end, and a last line without one gets it. Lone line ends are not
// SMTP, and a server that reads them as line ends would take a "\r.\r" in a
// message for its end and what follows for commands of the session; curl
// doubles the dots of "\r\n." only, so it must see every line end as one.
QByteArray withCrlfLineEnds(const QByteArray& message) {
    const qsizetype size = message.size();
    qsizetype lone = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = message[i];
        if (c == '\r' ? i + 1 == size || message[i + 1] != '\n'
                      : c == '\n' && (i == 0 || message[i - 1] != '\r')) {
            ++lone;
        }
    }
    const bool ended =
        size == 0 || message.endsWith("\r\n") || message.endsWith('\r') || message.endsWith('\n');
    if (lone == 0 && ended) {
        return message;
    }
    QByteArray result;
    result.reserve(size + lone + 2);
    for (qsizetype i = 0; i < size; ++i) {
        const char c = message[i];
        if (c == '\r') {
            result += "\r\n";
            if (i + 1 < size && message[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\n') {
            result += "\r\n";
        } else {
            result += c;
        }
    }
    if (!ended) {
        result += "\r\n";
    }
    return result;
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
    explicit Session(SmtpClient& owner) : client(owner) {}
    ~Session() override { close(true); }

    SmtpClient& client;
    bool open = false;
    QByteArrayList ehloReply;

    // The state of the running call: the message being sent, whose progress
    // goes to the observer.
    const QByteArray* upload = nullptr;
    QByteArray lastVerb;
    // The first 4xx or 5xx reply of the call and the command it answered:
    // curl may say QUIT after it, and the reply to that comes last.
    QByteArray refusal;
    QByteArray refusedVerb;
    // The address of the last RCPT said, and of the one the refusal answered.
    QByteArray lastRecipient;
    QByteArray refusedRecipient;
    bool authExchange = false;
    // The server said go ahead to DATA, and then answered the data.
    bool dataAccepted = false;
    bool dataAnswered = false;

    bool start(bool credentials);
    bool greet(bool credentials, QString* error);
    bool run(QString* error);
    void close(bool quit);
    bool offersLogin() const;
    bool unconfirmed() const;
    QString failure() const;
    TransferFailure causeOf(const QString& reason) const;

protected:
    void replyLine(const QByteArray& line) override;
    void protocolLine(QByteArray line, bool outgoing) override;
    bool transferGoesOn(qint64 sent) override;
    void socketOpened() override { ehloReply.clear(); }
    int idleTimeoutMs() const override { return client.idleTimeoutMs; }
};

bool SmtpClient::Session::start(bool credentials) {
    const bool implicitTls = client.endpoint.security == ServerEndpoint::Security::Implicit;
    const char* scheme = implicitTls ? "smtps" : "smtp";
    if (!createHandle(scheme, client.connectTimeoutMs)) {
        return false;
    }
    if (client.endpoint.security == ServerEndpoint::Security::StartTls) {
        requireTlsUpgrade();
    }
    QUrl url;
    url.setScheme(QString::fromLatin1(scheme));
    url.setHost(client.endpoint.host);
    url.setPort(client.endpoint.port);
    setUrl(url.toEncoded());
    if (credentials) {
        setLogin(client.userName.toUtf8(), client.password.toUtf8(),
                 client.authenticationMode == Automatic ? "AUTH=LOGIN" : nullptr);
    }
    return true;
}

// Greeting, EHLO (HELO when refused) and the authentication, within a NOOP.
bool SmtpClient::Session::greet(bool credentials, QString* error) {
    allowOpening(true);
    lastVerb.clear();
    if (!start(credentials)) {
        setError(error, QStringLiteral("libcurl indisponible"));
        return false;
    }
    setCommand("NOOP");
    return run(error);
}

// One transfer with the options set by the caller. On failure the session
// is over: curl has closed its connection.
bool SmtpClient::Session::run(QString* error) {
    refusal.clear();
    refusedVerb.clear();
    refusedRecipient.clear();
    authExchange = false;
    dataAccepted = dataAnswered = false;
    if (!perform()) {
        const QString reason = failure();
        client.failure = causeOf(reason);
        setError(error, reason);
        return false;
    }
    return true;
}

void SmtpClient::Session::close(bool quit) {
    if (stopRunningTransfer()) {
        open = false;
        return;
    }
    // Our own QUIT rather than the one of curl_easy_cleanup(), which goes
    // through an internal handle of curl's and so never reaches the console;
    // and none on a connection already gone, which curl would open again.
    if (hasHandle() && quit && open && hasSocket()) {
        allowOpening(false);
        setCommand("QUIT");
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

// The data went out whole, after the server's go-ahead, and no answer to it
// came: curl says the end of the data right after it.
bool SmtpClient::Session::unconfirmed() const {
    return dataAccepted && !dataAnswered && refusal.isEmpty() && lostAfterMessage();
}

QString SmtpClient::Session::failure() const {
    const QString server = client.endpoint.text();
    if (unconfirmed()) {
        const QString reason = interruption(server);
        return QStringLiteral("aucune réponse du serveur %1 au message envoyé, qu'il a peut-être "
                              "reçu : %2")
            .arg(server, reason.isEmpty()
                             ? transferFailure(client.endpoint.host, server, QStringLiteral("SMTP"))
                             : reason);
    }
    if (const QString reason = interruption(server); !reason.isEmpty()) {
        return reason;
    }
    if (refusedVerb == "STARTTLS") {
        return ServerEndpoint::secureFailure(
            QStringLiteral("STARTTLS refusé par le serveur %1 : %2")
                .arg(server, protocolText(refusal)));
    }
    if (const QString reason = tlsFailure(client.endpoint.host, server, QStringLiteral("STARTTLS"));
        !reason.isEmpty()) {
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
    if (loginDenied()) {
        return QStringLiteral("authentification impossible : le serveur %1 ne propose aucune "
                              "méthode connue")
                   .arg(server) +
               detail();
    }
    return transferFailure(client.endpoint.host, server, QStringLiteral("SMTP"));
}

// What failure() said, as a cause: the server's refusal first, then curl's
// code; the secure connection's texts and a stop say theirs.
TransferFailure SmtpClient::Session::causeOf(const QString& reason) const {
    using Cause = TransferFailure::Cause;
    TransferFailure cause = TransferFailure::fromReason(reason);
    if (unconfirmed()) {
        cause = TransferFailure::of(Cause::Unconfirmed, reason);
    } else if (cause.cause == Cause::Other) {
        if (reason == interruption(client.endpoint.text())) {
            cause.cause = Cause::NoAnswer;
        } else if (!refusal.isEmpty()) {
            cause.answer = protocolText(refusal);
            if (refusedVerb.isEmpty()) {
                cause.cause = Cause::ConnectionRefused; // the greeting
            } else if (refusedVerb == "AUTH") {
                cause.cause = Cause::LoginRefused;
            } else if (refusedVerb == "RCPT") {
                cause.cause = Cause::RecipientRefused;
                cause.detail = protocolText(refusedRecipient);
            } else {
                cause.cause = Cause::Refused;
            }
        } else if (const Cause curlCause = failureCause(); curlCause != Cause::None) {
            cause.cause = curlCause;
        }
    }
    cause.host = client.endpoint.host;
    cause.port = client.endpoint.port;
    return cause;
}

void SmtpClient::Session::replyLine(const QByteArray& line) {
    if (lastVerb == "DATA") {
        if (dataAccepted) {
            dataAnswered = true;
        } else if (replyCode(line) / 100 == 3) {
            dataAccepted = true;
        }
    }
    if (replyCode(line) >= 400 && refusal.isEmpty()) {
        refusal = line;
        refusedVerb = lastVerb;
        refusedRecipient = lastRecipient;
    }
    if (lastVerb == "EHLO") {
        ehloReply.append(line);
    }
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
        if (verb == "RCPT") {
            const qsizetype from = line.indexOf('<');
            const qsizetype to = line.lastIndexOf('>');
            lastRecipient =
                from >= 0 && to > from ? line.mid(from + 1, to - from - 1) : line.mid(space + 1);
        }
        if (verb == "EHLO") {
            ehloReply.clear(); // after STARTTLS only the list given over TLS counts
        }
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

bool SmtpClient::Session::transferGoesOn(qint64 sent) {
    if (client.stopRequested && client.stopRequested()) {
        return false;
    }
    if (client.observer && upload) {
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
    failure = {};
    if (session->open) {
        return true;
    }
    if (session->busy()) {
        setError(error, QStringLiteral("une opération SMTP est déjà en cours"));
        return false;
    }
    if (const QString reason = endpoint.unusableReason(QStringLiteral("SMTP"), userName, password);
        !reason.isEmpty()) {
        setError(error, reason);
        return false;
    }
    session->close(true);
    const bool credentials = authenticationMode != NoAuthentication && !userName.isEmpty();
    bool greeted = session->greet(credentials, error);
    if (!greeted && session->loginDenied() && credentials && authenticationMode == Automatic &&
        !session->offersLogin()) {
        session->close(true);
        greeted = session->greet(false, error);
    }
    if (!greeted) {
        session->close(false);
        return false;
    }
    session->setCommand(nullptr);
    session->open = true;
    return true;
}

bool SmtpClient::send(const QByteArray& message, const QString& sender,
                      const QStringList& recipients, QString* error) {
    failure = {};
    if (session->busy()) {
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

    QByteArrayList envelope;
    for (const QString& recipient : recipients) {
        envelope.append((QLatin1Char('<') + recipient + QLatin1Char('>')).toUtf8());
    }
    const QByteArray from = (QLatin1Char('<') + sender + QLatin1Char('>')).toUtf8();
    const QByteArray data = withCrlfLineEnds(message);
    if (!session->setMessage(from, envelope, data)) {
        setError(error, QStringLiteral("mémoire insuffisante"));
        return false;
    }
    // A connection the server closed since is opened again, and authenticated
    // again, by curl itself.
    session->allowOpening(true);
    session->upload = &data;
    if (observer) {
        observer->workBegin(data.size());
    }
    const bool sent = session->run(error);
    if (observer) {
        observer->workEnd();
    }
    session->upload = nullptr;
    session->clearMessage();
    if (!sent) {
        session->close(false);
        return false;
    }
    return true;
}

void SmtpClient::disconnect() {
    session->close(true);
}

void SmtpClient::abandon() {
    session->close(false);
}
