#pragma once

#include "mail/ServerEndpoint.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TransferObserver;

// An SMTP client on libcurl. connect() opens a session (greeting, EHLO and
// the authentication of the mode); send() hands one message to the server
// over that session; disconnect() ends it with QUIT. Every operation returns
// false on failure with the reason in *error; nothing throws. An abort asked
// through the observer ends send() with the error "Arrêt demandé".
class SmtpClient {
public:
    // 0 none, 1 user name and password through AUTH LOGIN when the server
    // lists LOGIN (without authentication otherwise), 2 the SASL mechanisms
    // the server offers.
    enum AuthenticationMode { NoAuthentication = 0, Automatic = 1, Sasl = 2 };

    SmtpClient();
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    // Where SMTP servers listen unless the account says otherwise.
    static constexpr int usualPort = 25;

    ServerEndpoint endpoint{usualPort};
    QString userName; // neither may hold a line break
    QString password;
    QString mailAgent;
    int authenticationMode = Automatic;
    // As for Pop3Client, in milliseconds.
    int connectTimeoutMs = 30000;
    int idleTimeoutMs = 60000;

    void setObserver(TransferObserver* observer);
    // Each protocol line, sent or received, for the console; the password
    // and the authentication exchange never appear in it.
    std::function<void(const QString& line, bool outgoing)> onProtocolLine;

    bool connected() const;
    bool connect(QString* error);
    // Sends the message (RFC 822 bytes, CRLF line ends, not dot-stuffed) from
    // the envelope sender to every recipient. Fails when the server refuses
    // the sender, any recipient or the data.
    bool send(const QByteArray& message, const QString& sender, const QStringList& recipients,
              QString* error);
    void disconnect();

private:
    struct Session;
    std::unique_ptr<Session> session;
    TransferObserver* observer = nullptr;
};
