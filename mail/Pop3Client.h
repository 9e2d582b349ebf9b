#pragma once

#include <QString>

// The POP3 client of an account. For now it holds the connection settings the
// account copies into it; the session operations come with the transfers.
class Pop3Client {
public:
    QString host;
    int port = 110;
    QString userName;
    QString password;
};
