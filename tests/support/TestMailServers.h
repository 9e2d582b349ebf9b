#pragma once

#include "TestCertificates.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <sys/types.h>

// Real mail servers on 127.0.0.1 for the integration tests: Dovecot serving
// POP3 from maildirs, and a small aiosmtpd server that keeps every message it
// accepts. Everything lives in one temporary directory that goes away with the
// object; the servers run in process groups of their own, are stopped by the
// destructor and also die with the test process if it crashes.
//
// Both offer TLS with a certificate for 127.0.0.1 and localhost signed by an
// authority of the test's own (authorityFile(), to be trusted through
// SSL_CERT_FILE): STLS and STARTTLS on their plain ports, which still take
// clients that stay in clear, and TLS from the first byte on pop3TlsPort()
// and smtpTlsPort().
//
// Dovecot insists on running as root (the tests do, in CI and here) and needs
// the packaged dovecot and dovenull users; scripts/install-deps.sh installs it.
// Start the servers from the main thread: they are told to die with the
// thread that started them.
//
//     TestMailServers& servers = sharedServers();
//     ASSERT_TRUE(servers.isRunning()) << servers.startError().toStdString();
//     servers.addPop3User("alice", "s3cret");
//     servers.deliver("alice", message, &error);
//     ... POP3 on 127.0.0.1:servers.pop3Port(), SMTP on servers.smtpPort() ...
//     EXPECT_EQ(servers.waitingCount("alice"), 0);
//     EXPECT_EQ(servers.receivedMessages().size(), 1);
class TestMailServers {
public:
    struct ReceivedMail {
        QString mailFrom;
        QStringList rcptTos;
        QByteArray message;
        bool overTls = false;
    };

    TestMailServers();
    ~TestMailServers();
    TestMailServers(const TestMailServers&) = delete;
    TestMailServers& operator=(const TestMailServers&) = delete;

    // Starts both servers; on failure says why (with the end of the server's
    // log) and leaves nothing running.
    bool start(QString* error);
    void stop();
    bool isRunning() const { return dovecotPid_ > 0 && smtpPid_ > 0; }
    // Why the last start failed, empty after a successful one.
    QString startError() const { return startError_; }

    static QString host() { return QStringLiteral("127.0.0.1"); }
    int pop3Port() const { return pop3Port_; }
    int smtpPort() const { return smtpPort_; }
    int pop3TlsPort() const { return pop3TlsPort_; }
    int smtpTlsPort() const { return smtpTlsPort_; }
    // The authority that signed the servers' certificate; empty before start.
    QString authorityFile() const {
        return certificates_ ? certificates_->authorityFile() : QString();
    }
    // The temporary directory, with the servers' logs, for a failing test to show.
    QString directory() const { return dir_; }

    // Creates the account with an empty maildir, or changes its password (no
    // ':' or line break in it). Works
    // before and after start; changing the password of a running server's
    // existing user takes up to a second (Dovecot's own recheck interval).
    void addPop3User(const QString& user, const QString& password);
    // Puts one message into the user's maildir (new/), as Dovecot's own
    // delivery would: this is how a test fills a mailbox.
    bool deliver(const QString& user, const QByteArray& message, QString* error);
    // Messages in the maildir (cur/ and new/): what a POP3 client would see.
    int waitingCount(const QString& user) const;
    void clearMailbox(const QString& user);

    // Makes the SMTP server offer AUTH LOGIN and PLAIN with these credentials,
    // and refuse mail from clients that did not authenticate unless
    // !required. Without it (or after clearSmtpAuth) no AUTH is offered. When
    // the server is already running it is restarted on the same port.
    bool setSmtpAuth(const QString& user, const QString& password, bool required = true);
    bool clearSmtpAuth();

    // What the SMTP server accepted, oldest first.
    QList<ReceivedMail> received() const;
    QList<QByteArray> receivedMessages() const;
    void clearReceived();

private:
    bool makeDirectory(QString* error);
    bool writeDovecotConfig(QString* error) const;
    bool writeUser(const QString& user, QString* error) const;
    bool prepareMaildir(const QString& user, QString* error) const;
    bool startDovecot(QString* error);
    bool startSmtp(QString* error);
    void stopSmtp();
    bool restartSmtpIfRunning();
    QString maildir(const QString& user) const;
    QString instanceName() const;

    QString dir_;
    QMap<QString, QString> pop3Users_;
    QString smtpUser_;
    QString smtpPassword_;
    bool smtpAuthRequired_ = true;
    QString startError_;
    int pop3Port_ = 0;
    int smtpPort_ = 0;
    int pop3TlsPort_ = 0;
    int smtpTlsPort_ = 0;
    std::unique_ptr<TestCertificates> certificates_;
    pid_t dovecotPid_ = -1;
    pid_t smtpPid_ = -1;
    int smtpStdin_ = -1;
    uid_t mailUid_ = 0;
    gid_t mailGid_ = 0;
};

// One set of servers for the whole test process, started on first use. Check
// isRunning() (and show startError()) before relying on it: a test that finds
// no servers must fail, not pass.
TestMailServers& sharedServers();
