/*
 * Reads the environment afresh at each call; an unset variable gives an empty string.
 */
#include "mail/TrustStore.h"

QString TrustStore::authorityFile() {
    return qEnvironmentVariable("SSL_CERT_FILE");
}
