#include "mail/Pop3Client.h"
#include "mail/CurlConnection.h"
#include "mail/TransferObserver.h"

#include <QUrl>

namespace {

constexpr auto protocolText = &CurlConnection::protocolText;
constexpr auto setError = &CurlConnection::setError;

bool hasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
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
struct Pop3Client::Session : CurlConnection {
    explicit Session(Pop3Client& client) : client(client) {}
    ~Session() override { close(false); }

    Pop3Client& client;
    bool open = false;

    // The state of the running call.
    bool reportProgress = false;
    QByteArray lastVerb; // of the last command sent; never its argument
    bool refused = false;

    bool run(const QByteArray& path, const QByteArray& command, QByteArray* data, bool progress,
             QString* error);
    // With quit, ends the session with QUIT: false when the server does not
    // confirm it.
    bool close(bool quit, QString* error = nullptr);
    QString failure(CURLcode code) const;
    QString serverName() const {
        return client.host + QLatin1Char(':') + QString::number(client.port);
    }

protected:
    void replyLine(const QByteArray& line) override;
    void protocolLine(QByteArray line, bool outgoing) override;
    bool transferGoesOn(curl_off_t sent) override;
    int idleTimeoutMs() const override { return client.idleTimeoutMs; }
    // Outside connect() no socket opens, and the idle time-out always applies.
    bool idleTimerRunning() const override { return heardFromServer || !opening; }
};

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
    refused = false;

    const CURLcode code = perform();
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

bool Pop3Client::Session::close(bool quit, QString* error) {
    if (stopRunningTransfer()) {
        open = false;
        return !quit;
    }
    // Our own QUIT rather than the one of curl_easy_cleanup(), which goes
    // through an internal handle of curl's and so never reaches the console.
    bool confirmed = true;
    if (handle && quit && open) {
        open = false; // a failing QUIT closes the session again from run()
        confirmed = run({}, "QUIT", nullptr, false, error) && lastReply.startsWith("+OK");
        if (!confirmed && error && error->isEmpty()) {
            setError(error, QStringLiteral("QUIT refusé : %1").arg(protocolText(lastReply)));
        }
    }
    open = false;
    opening = false;
    release();
    return confirmed;
}

QString Pop3Client::Session::failure(CURLcode code) const {
    const QString server = serverName();
    if (const QString reason = interruption(code, server); !reason.isEmpty()) {
        return reason;
    }
    if (refused || lastReply.startsWith("-ERR")) {
        const QString reply = protocolText(lastReply);
        if (lastVerb.isEmpty()) {
            return QStringLiteral("connexion refusée par %1 : %2").arg(server, reply);
        }
        return QStringLiteral("%1 refusé : %2").arg(QString::fromLatin1(lastVerb), reply);
    }
    if (code == CURLE_COULDNT_CONNECT && !opening) {
        return QStringLiteral("connexion au serveur %1 perdue").arg(server);
    }
    return transferFailure(code, client.host, server, QStringLiteral("POP3"));
}

void Pop3Client::Session::replyLine(const QByteArray& line) {
    // A refusal of the capability list is part of curl's own opening; one of
    // our commands must not be followed by curl's QUIT.
    if (line.startsWith("-ERR") && lastVerb != "CAPA") {
        refused = true;
        dropConnection();
    }
}

void Pop3Client::Session::protocolLine(QByteArray line, bool outgoing) {
    if (outgoing) {
        const int space = line.indexOf(' ');
        lastVerb = (space < 0 ? line : line.left(space)).toUpper();
        if (lastVerb == "PASS" || lastVerb == "APOP" || lastVerb == "AUTH") {
            line = lastVerb + " ****";
        }
    }
    if (client.onProtocolLine) {
        client.onProtocolLine(protocolText(line), outgoing);
    }
}

// The count is of the message as it is delivered, without the dots the
// server adds, as the size LIST gives.
bool Pop3Client::Session::transferGoesOn(curl_off_t) {
    return !reportProgress || !client.observer || !body || client.observer->work(body->size());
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
    if (!session->createHandle("pop3", connectTimeoutMs)) {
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

bool Pop3Client::disconnect(QString* error) {
    return session->close(true, error);
}

void Pop3Client::abandon() {
    session->close(false);
}
