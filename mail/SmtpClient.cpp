#include "mail/SmtpClient.h"

// Placeholder until the libcurl session is written.
struct SmtpClient::Session {};

SmtpClient::SmtpClient() = default;
SmtpClient::~SmtpClient() = default;

void SmtpClient::setObserver(TransferObserver* value) {
    observer = value;
}

bool SmtpClient::connected() const {
    return false;
}

bool SmtpClient::connect(QString* error) {
    if (error) {
        *error = QStringLiteral("non disponible");
    }
    return false;
}

void SmtpClient::disconnect() {}
