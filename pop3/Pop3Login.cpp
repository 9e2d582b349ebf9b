/*
 * Works as a small decision table: the session hands in the reply to a step and gets back a Next
 * to carry out, with no input or output done here. start() comes first, then answer() for each
 * reply. Next.step names the step being sent, which is the value answer() expects along with its
 * reply. After an action of StartTls the login goes on through encrypted(), not answer().
 */
#include "pop3/Pop3Login.h"

#include <algorithm>

namespace {

QString protocolText(const QByteArray& line) {
    return QString::fromUtf8(line);
}

} // namespace

void Pop3Login::start(const MailboxTransport::Options& value) {
    options = value;
    // A flag left over from an earlier login would make afterCapabilities() skip STLS and send
    // USER in clear.
    encrypted_ = false;
    capabilities_.clear();
    pipelining_ = false;
}

Pop3Login::Next Pop3Login::answer(Step step, const Pop3Reply& reply) {
    switch (step) {
    case Step::None:
        break;
    case Step::Greeting:
        if (!reply.ok()) {
            return failure(TransferFailure::Cause::ConnectionRefused,
                           QStringLiteral("connexion refusée par %1 : %2")
                               .arg(server(), protocolText(reply.statusLine)),
                           Pop3Reply::Status::Refused, reply.statusLine);
        }
        return send(Step::Capabilities, "CAPA", true);
    case Step::Capabilities:
        // No test of ok() here: a refused CAPA does not end the login by itself.
        return afterCapabilities(reply);
    case Step::StartTls:
        if (!reply.ok()) {
            return failure(
                TransferFailure::Cause::Other,
                ServerEndpoint::secureFailure(QStringLiteral("STLS refusé par le serveur %1 : %2")
                                                  .arg(server(), protocolText(reply.statusLine))),
                Pop3Reply::Status::Refused, reply.statusLine);
        }
        {
            Next next;
            next.action = Next::Action::StartTls;
            return next;
        }
    case Step::User:
    case Step::Password:
        if (!reply.ok()) {
            return failure(TransferFailure::Cause::LoginRefused,
                           QStringLiteral("identification refusée par %1 : %2")
                               .arg(server(), protocolText(reply.statusLine)),
                           Pop3Reply::Status::Refused, reply.statusLine);
        }
        // Reached on +OK alone. The step tells the two apart: after USER comes PASS, after PASS
        // the session is open.
        if (step == Step::User) {
            return send(Step::Password, "PASS " + options.password.toUtf8());
        }
        {
            Next next;
            next.action = Next::Action::Open;
            return next;
        }
    }
    return {};
}

// A server without CAPA is one without PIPELINING.
Pop3Login::Next Pop3Login::afterCapabilities(const Pop3Reply& reply) {
    QByteArrayList heard;
    if (reply.ok()) {
        // "STLS\r\nPIPELINING\r\n" splits into "STLS\r", "PIPELINING\r" and an empty last piece;
        // the carriage returns are chopped and the empty piece skipped.
        for (QByteArray line : reply.data.split('\n')) {
            if (line.endsWith('\r')) {
                line.chop(1);
            }
            if (!line.isEmpty()) {
                heard.append(line);
                capabilities_.append(line);
                pipelining_ = pipelining_ || Pop3RequestQueue::verbOf(line) == "PIPELINING";
            }
        }
    }
    Next next;
    // With StartTls the first pass asks for STLS, and the second, after encrypted(), goes on to
    // USER; other security settings go to USER at once. A refused CAPA leaves the list empty, so
    // it ends a StartTls login here but not the others.
    if (options.endpoint.security == ServerEndpoint::Security::StartTls && !encrypted_) {
        // No falling back to clear text: without STLS nothing more is said.
        if (std::none_of(capabilities_.cbegin(), capabilities_.cend(), [](const QByteArray& line) {
                return Pop3RequestQueue::verbOf(line) == "STLS";
            })) {
            next = failure(TransferFailure::Cause::Other,
                           ServerEndpoint::secureFailure(
                               QStringLiteral("le serveur %1 ne propose pas STLS").arg(server())));
        } else {
            next = send(Step::StartTls, "STLS");
        }
    } else {
        next = send(Step::User, "USER " + options.userName.toUtf8());
    }
    // Set last, because send() and failure() each return a whole new Next that would wipe it.
    next.heard = std::move(heard);
    return next;
}

// What was listed in clear may have been changed on the way: only the list
// given over TLS counts.
Pop3Login::Next Pop3Login::encrypted() {
    encrypted_ = true;
    capabilities_.clear();
    pipelining_ = false;
    return send(Step::Capabilities, "CAPA", true);
}

// multiLine is true for CAPA alone, whose +OK is followed by lines up to the final "."; the other
// steps are answered by a status line.
Pop3Login::Next Pop3Login::send(Step step, const QByteArray& line, bool multiLine) {
    Next next;
    next.action = Next::Action::Send;
    next.step = step;
    next.line = line;
    next.multiLine = multiLine;
    return next;
}

// status keeps its default, Failed, when the client itself gives up, as for a missing STLS; an
// answer from the server that ends the login is passed as Refused with its line.
Pop3Login::Next Pop3Login::failure(TransferFailure::Cause cause, const QString& reason,
                                   Pop3Reply::Status status, const QByteArray& statusLine) {
    Next next;
    next.action = Next::Action::Fail;
    next.cause = cause;
    next.reason = reason;
    next.status = status;
    next.statusLine = statusLine;
    return next;
}
