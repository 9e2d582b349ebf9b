#pragma once

#include <QString>

// Where the mail clients find the certificate authorities they trust: the
// system's store, unless OpenSSL's own variable SSL_CERT_FILE names a file
// of PEM certificates, which then takes its place, as it does for programs
// that use OpenSSL's defaults. Both clients read it at each connection, so
// that the POP3 client on Qt and the SMTP client on libcurl (which is given
// the system's store when it is built, and would not look) trust the same
// authorities. Nothing here turns a check off: an empty answer means the
// system's store.
class TrustStore {
public:
    static QString authorityFile();
};
