#pragma once

#include "net/ServerEndpoint.h"

#include <QString>

// What a mail submission client needs to know of the account: the server,
// the credentials, the name it gives itself and how it authenticates. The
// transports and the SMTP client under them hold one each, as their public
// fields, so that the account sets them the same way whichever transport it
// has.
struct SubmissionSettings {
    // 0 none, 1 user name and password through AUTH LOGIN when the server
    // lists LOGIN (without authentication otherwise), 2 the SASL mechanisms
    // the server offers.
    enum AuthenticationMode { NoAuthentication = 0, Automatic = 1, Sasl = 2 };

    // Where SMTP servers listen unless the account says otherwise: 25 in
    // clear, 587 for submission with STARTTLS, 465 with TLS from the first
    // byte.
    static constexpr int usualPort = 25;
    static constexpr int usualPortFor(ServerEndpoint::Security security) {
        switch (security) {
        case ServerEndpoint::Security::StartTls:
            return 587;
        case ServerEndpoint::Security::Implicit:
            return 465;
        case ServerEndpoint::Security::None:
            break;
        }
        return usualPort;
    }

    ServerEndpoint endpoint{usualPort};
    QString userName; // neither may hold a line break
    QString password;
    QString mailAgent;
    int authenticationMode = Automatic;
    // As for Pop3Client, in milliseconds.
    int connectTimeoutMs = 30000;
    int idleTimeoutMs = 60000;
};
