/*
 * Builds raw messages and drives a reception of them. A test wraps messages in a mailbox, starts a
 * ScriptedServer on it, then calls useServers before receive. SetUp has by then opened the account
 * and attached the address book and the recording bars. The outcome is read from the client's
 * commands, the rejection log and the recorders.
 */
#pragma once

// A reception of the account against a scripted POP3 server on 127.0.0.1:
// the messages, the servers' settings and what the tests read back.

#include "AccountFixture.h"
#include "RecordingProgress.h"
#include "ScriptedServer.h"

#include "addressbook/AddressBook.h"

#include <QFile>

// The body's second line starts with a dot, which POP3 sends doubled, so storing these exact bytes
// also proves the unstuffing.
inline QByteArray mail(const QByteArray& from, const QByteArray& id, const QByteArray& subject) {
    return "From: " + from + "\r\nTo: jean@example.org\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + id +
           ">\r\nDate: Sat, 08 May 2010 07:39:59 +0000\r\n\r\n"
           "Bonjour,\r\n.point en tete\r\n";
}

inline const QByteArray Known = mail("Ami <ami@example.net>", "ami-1@example.net", "Nouvelles");
inline const QByteArray Unknown =
    mail("Vendeur <promo@spam.example>", "promo-1@spam.example", "Offre");

// The commands the client sent, the password left out.
inline QStringList commands(const QByteArrayList& lines) {
    QStringList result;
    for (const QByteArray& line : lines) {
        const QString text = QString::fromUtf8(line);
        result.append(text.startsWith("PASS") ? QStringLiteral("PASS") : text);
    }
    return result;
}

inline ScriptedServer::Pop3Mailbox mailbox(const QByteArrayList& messages) {
    ScriptedServer::Pop3Mailbox box;
    box.messages = messages;
    return box;
}

class ReceptionFixture : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        openAccount();
        compte->Password = QStringLiteral("secret");
        book.appendRow("Ami", "AMI@example.net");
        compte->Carnet = &book;
        compte->SetFileProgress(&fileBar);
        compte->ShowFolder("Réception");
    }

    void useServers(const ScriptedServer& pop3, const ScriptedServer* smtp = nullptr) {
        compte->SetServeurPop3(QStringLiteral("127.0.0.1:%1").arg(pop3.port()));
        if (smtp) {
            compte->SetServeurSmtp(QStringLiteral("127.0.0.1:%1").arg(smtp->port()));
        }
        // Short limits, in milliseconds, so that a server that goes silent fails the session
        // quickly.
        compte->Pop3->connectTimeoutMs = 1000;
        compte->Pop3->idleTimeoutMs = 500;
    }

    int receive() { return compte->ReceiveMessages(&steps, &status); }

    QStringList rejectionLog() const {
        QFile log(compte->RejectionLogPath());
        // A log that was never created reads the same as an empty one.
        if (!log.open(QIODevice::ReadOnly | QIODevice::Text)) {
            return {};
        }
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    AddressBook book;
    RecordingBar fileBar;
    RecordingBar steps;
    RecordingStatus status;
};
