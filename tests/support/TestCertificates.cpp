/*
 * Makes two self-signed authorities and four server certificates with OpenSSL and writes them as
 * PEM files for TLS tests. The constructor does all the work in order: the authority keys, the
 * authority certificates, then for each server certificate a new key, the signing and two files.
 * Only the first authority is written to disk; the second signs the untrusted certificate and is
 * then dropped, so no file here can vouch for it. The first failure sets error_ and ends the work,
 * leaving earlier files in place.
 */
#include "TestCertificates.h"

#include <QFile>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

constexpr long day = 24 * 3600;
// A client that connects by address is matched against the IP entry, not the DNS one, so both are
// listed.
const char* const localNames = "DNS:localhost,IP:127.0.0.1";

QString stem(TestCertificates::Kind kind) {
    switch (kind) {
    case TestCertificates::Kind::Server:
        return QStringLiteral("server");
    case TestCertificates::Kind::OtherName:
        return QStringLiteral("other-name");
    case TestCertificates::Kind::Expired:
        return QStringLiteral("expired");
    case TestCertificates::Kind::Untrusted:
        return QStringLiteral("untrusted");
    }
    return {};
}

// Null when OpenSSL cannot generate the key; callers test for that before using it.
Key newKey() {
    return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
}

// The context lets OpenSSL compute values from the certificates: "hash" reads the subject's public
// key and "keyid" the issuer's key identifier, so both must be set beforehand. X509_add_ext stores
// a copy, hence the free whether or not it succeeded.
bool addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) {
        return false;
    }
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// With only a name given, this describes an authority valid from a day ago for 30 days. Starting
// in the past keeps small clock differences from making it not yet valid.
struct Request {
    const char* commonName;
    const char* alternativeNames = nullptr; // null: an authority
    long validFrom = -day;                  // seconds from now
    long validUntil = 30 * day;
    long serial = 1;
};

// Signed by the issuer's key, or by its own when issuer is null.
Certificate makeCertificate(const Request& request, EVP_PKEY* key, X509* issuer,
                            EVP_PKEY* issuerKey) {
    Certificate certificate(X509_new(), &X509_free);
    X509* made = certificate.get();
    const bool authority = request.alternativeNames == nullptr;
    X509_NAME* subject = X509_get_subject_name(made);
    // Version numbers count from zero, so 2 means X.509 v3, which extensions require.
    bool ok = made && X509_set_version(made, 2) == 1 &&
              ASN1_INTEGER_set(X509_get_serialNumber(made), request.serial) == 1 &&
              X509_gmtime_adj(X509_getm_notBefore(made), request.validFrom) &&
              X509_gmtime_adj(X509_getm_notAfter(made), request.validUntil) &&
              X509_set_pubkey(made, key) == 1 &&
              X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char*>(request.commonName),
                                         -1, -1, 0) == 1 &&
              X509_set_issuer_name(made, issuer ? X509_get_subject_name(issuer) : subject) == 1;
    // A self-signed certificate is its own issuer, for the extensions as for the name.
    X509* signer = issuer ? issuer : made;
    ok = ok && addExtension(made, signer, NID_subject_key_identifier, "hash");
    if (authority) {
        ok = ok && addExtension(made, signer, NID_basic_constraints, "critical,CA:TRUE") &&
             addExtension(made, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        ok = ok && addExtension(made, signer, NID_basic_constraints, "critical,CA:FALSE") &&
             addExtension(made, signer, NID_key_usage, "critical,digitalSignature") &&
             addExtension(made, signer, NID_ext_key_usage, "serverAuth") &&
             addExtension(made, signer, NID_authority_key_identifier, "keyid:always") &&
             addExtension(made, signer, NID_subject_alt_name, request.alternativeNames);
    }
    // Signing comes last because the signature covers all the fields above. X509_sign returns the
    // signature's size, not 1, on success.
    ok = ok && X509_sign(made, issuerKey ? issuerKey : key, EVP_sha256()) > 0;
    if (!ok) {
        certificate.reset();
    }
    return certificate;
}

// Writes the certificate if there is one, otherwise the key, unencrypted since no cipher is given.
bool writePem(const QString& path, X509* certificate, EVP_PKEY* key) {
    BIO* file = BIO_new_file(QFile::encodeName(path).constData(), "w");
    if (!file) {
        return false;
    }
    const bool written = certificate ? PEM_write_bio_X509(file, certificate) == 1
                                     : PEM_write_bio_PrivateKey(file, key, nullptr, nullptr, 0,
                                                                nullptr, nullptr) == 1;
    BIO_free(file);
    return written;
}

} // namespace

TestCertificates::TestCertificates(const QString& dir) : directory(dir) {
    const Key authorityKey = newKey();
    const Key strangerKey = newKey();
    if (!authorityKey || !strangerKey) {
        error_ = QStringLiteral("no P-256 key from OpenSSL");
        return;
    }
    const Certificate authority =
        makeCertificate({"Tervane test authority"}, authorityKey.get(), nullptr, nullptr);
    const Certificate stranger =
        makeCertificate({"Unknown test authority"}, strangerKey.get(), nullptr, nullptr);
    if (!authority || !stranger || !writePem(authorityFile(), authority.get(), nullptr)) {
        error_ = QStringLiteral("cannot make the test authority in %1").arg(directory);
        return;
    }
    // The issuer pointers are borrowed from the authority objects above, which outlive the array.
    struct Leaf {
        Kind kind;
        Request request;
        X509* issuer;
        EVP_PKEY* issuerKey;
    };
    // Serials 2 to 5 differ because issuer and serial together identify a certificate. Expired
    // runs from 30 days ago to one day ago, so only its dates set it apart from Server.
    const Leaf leaves[] = {
        {Kind::Server,
         {"localhost", localNames, -day, 30 * day, 2},
         authority.get(),
         authorityKey.get()},
        {Kind::OtherName,
         {"other.example.invalid", "DNS:other.example.invalid", -day, 30 * day, 3},
         authority.get(),
         authorityKey.get()},
        {Kind::Expired,
         {"localhost", localNames, -30 * day, -day, 4},
         authority.get(),
         authorityKey.get()},
        {Kind::Untrusted,
         {"localhost", localNames, -day, 30 * day, 5},
         stranger.get(),
         strangerKey.get()},
    };
    for (const Leaf& leaf : leaves) {
        const Key key = newKey();
        const Certificate certificate =
            key ? makeCertificate(leaf.request, key.get(), leaf.issuer, leaf.issuerKey)
                : Certificate(nullptr, &X509_free);
        // A failed key leaves certificate null, so the test stops before a null key could be
        // written.
        if (!certificate || !writePem(certificateFile(leaf.kind), certificate.get(), nullptr) ||
            !writePem(keyFile(leaf.kind), nullptr, key.get())) {
            error_ = QStringLiteral("cannot make the %1 certificate in %2")
                         .arg(stem(leaf.kind), directory);
            return;
        }
    }
}

QString TestCertificates::authorityFile() const {
    return directory + QStringLiteral("/authority.pem");
}

QString TestCertificates::certificateFile(Kind kind) const {
    return directory + QLatin1Char('/') + stem(kind) + QStringLiteral(".pem");
}

// For OtherName in /tmp/t this gives /tmp/t/other-name-key.pem, next to other-name.pem.
QString TestCertificates::keyFile(Kind kind) const {
    return directory + QLatin1Char('/') + stem(kind) + QStringLiteral("-key.pem");
}
