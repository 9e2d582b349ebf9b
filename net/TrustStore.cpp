/*
 * Looks the variable up afresh at each call, keeping no copy.
 */
#include "net/TrustStore.h"

QString TrustStore::authorityFile() {
    return qEnvironmentVariable("SSL_CERT_FILE");
}
