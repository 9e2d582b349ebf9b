#pragma once

#include "smtp/SubmissionTransport.h"

#include <memory>

// The SMTP client (SmtpClient, on libcurl, whose calls block) on a worker
// thread of its own, under the contract of SubmissionTransport, so that a
// slow or silent server never holds up the thread that owns the transport.
// The thread lives as long as the transport and carries out the calls in
// order, each with the settings of the moment it was made; their answers,
// protocol lines and progress come back to the owner thread as queued calls.
// stop() raises a flag the client reads while it waits or moves bytes; the
// running call then ends within moments.
class SmtpSubmission : public SubmissionTransport {
public:
    SmtpSubmission();
    // Stops the running call, forgets those waiting, and joins the thread:
    // no callback comes after, and a session still open is dropped without
    // QUIT.
    ~SmtpSubmission() override;

    void connect(Done done) override;
    void send(const QByteArray& message, const QString& sender, const QStringList& recipients,
              Done done) override;
    void disconnect(Done done) override;
    void stop() override;
    bool connected() const override;
    void setObserver(TransferObserver* observer) override;

private:
    struct Worker;
    std::unique_ptr<Worker> worker;
};
