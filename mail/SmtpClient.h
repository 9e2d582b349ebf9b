#pragma once

#include <QString>

// The SMTP client of an account. For now it holds the connection settings the
// account copies into it; sending comes with the transfers.
class SmtpClient {
public:
    // 0 none, 1 user name and password when the server offers LOGIN, 2 SASL.
    enum AuthenticationMode { NoAuthentication = 0, Automatic = 1, Sasl = 2 };

    QString host;
    int port = 25;
    QString userName;
    QString password;
    QString mailAgent;
    int authenticationMode = Automatic;
};
