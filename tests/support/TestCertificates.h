#pragma once

#include <QString>

// Certificates made for one test run, in a directory of the caller's: an
// authority the tests trust (through SSL_CERT_FILE, see TrustStore) and
// server certificates for 127.0.0.1 and localhost that it signed, one for
// another name, one that has expired, and one signed by an authority nobody
// trusts. Keys are P-256, so that making them all takes a few milliseconds.
class TestCertificates {
public:
    enum class Kind {
        Server,    // for localhost and 127.0.0.1, signed by the trusted authority
        OtherName, // for other.example.invalid only, signed by it too
        Expired,   // for localhost and 127.0.0.1, signed by it, out of date since yesterday
        Untrusted, // for localhost and 127.0.0.1, signed by an authority of its own
    };

    // Writes every file into directory, which must exist; ok() says whether
    // it could.
    explicit TestCertificates(const QString& directory);

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    // The trusted authority's certificate, in PEM.
    QString authorityFile() const;
    QString certificateFile(Kind kind) const;
    QString keyFile(Kind kind) const;

private:
    QString directory;
    QString error_;
};
