#include "mail/Pop3Client.h"

// Placeholder until the libcurl session is written.
struct Pop3Client::Session {};

Pop3Client::Pop3Client() = default;
Pop3Client::~Pop3Client() = default;

void Pop3Client::setObserver(TransferObserver* value) {
    observer = value;
}

bool Pop3Client::connected() const {
    return false;
}

bool Pop3Client::connect(QString* error) {
    if (error) {
        *error = QStringLiteral("non disponible");
    }
    return false;
}

void Pop3Client::disconnect() {}
