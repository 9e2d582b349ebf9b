/*
 * Runs a PictureFetcher against scripted local servers and checks both what it reports and what
 * reaches the network. Outcomes come from the event loop and not from inside fetch(), so the tests
 * spin the loop with qWaitFor() before looking at results. Where a second or unwanted call could
 * follow, they process events once more and count again. The server's own records of requests and
 * connections show what the fetcher did not do, such as following a redirect, using a proxy or
 * keeping a cookie.
 */
#include "net/PictureFetcher.h"

#include "ScopedEnvironment.h"
#include "ScriptedHttpServer.h"
#include "TestCertificates.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

using Answer = ScriptedHttpServer::Answer;
using Failure = PictureFetcher::Failure;
using Result = PictureFetcher::Result;

// How long a test waits for what must come; a wait ends as soon as it
// came. Generous for the sanitizers on a loaded machine.
constexpr int patience = 20'000;

// Binary on purpose: a NUL, line ends, and what ends an HTTP header block.
const QByteArray picture("\x89PNG\r\n\x1a\n\0\0\r\n\r\nIEND", 18);

PictureFetcher::Limits testLimits() {
    PictureFetcher::Limits limits;
    // Both timeouts match the tests' own wait, so a transfer is not cut short by a small limit
    // unless a test sets one. maxBytes is what the rows at 1000 and 1001 bytes are built around.
    limits.connectTimeoutMs = patience;
    limits.totalTimeoutMs = patience;
    limits.maxBytes = 1000;
    return limits;
}

// One request and its outcome; the callback must run once and only once.
std::optional<Result> fetchOne(PictureFetcher& fetcher, const QUrl& url) {
    int calls = 0;
    Result result;
    fetcher.fetch(url, [&](const Result& given) {
        ++calls;
        result = given;
    });
    // The caller may not be ready for its callback before fetch() has returned, so even an outcome
    // known at once has to wait for the event loop.
    EXPECT_EQ(calls, 0) << "told from inside fetch()";
    if (!QTest::qWaitFor([&] { return calls > 0; }, patience)) {
        return std::nullopt;
    }
    // One more turn of the loop gives a wrongly repeated callback the chance to show before the
    // count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fetcher.pending(), 0);
    return result;
}

TEST(PictureFetcherTest, GetsThePictureDirectlyAsksPlainlyAndKeepsNoCookie) {
    ScriptedHttpServer server;
    // The type is sent with a capitalised subtype and a parameter; the result below must be plain
    // "image/png". The cookie's path covers the second address, so a fetcher that kept cookies
    // would send it there.
    server.answer(
        "/p.png",
        {200, {"Content-Type: image/PNG; name=p.png", "Set-Cookie: session=42; Path=/"}, picture});
    server.answer("/q.gif", {200, {"Content-Type: image/gif"}, "GIF89a"});
    ScriptedHttpServer proxy;
    ScopedEnvironment environment;
    // A second server plays the proxy. It has no answers scripted, as the test only needs to see
    // that nobody connects to it.
    const QByteArray proxyUrl = proxy.url("/").toEncoded();
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
        environment.set(name, proxyUrl);
    }
    // Created after the variables are set, so they are in place whether proxies are looked up at
    // construction or at each request.
    PictureFetcher fetcher(testLimits());

    const std::optional<Result> first = fetchOne(fetcher, server.url("/p.png"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->ok()) << first->reason.toStdString();
    EXPECT_EQ(first->bytes, picture);
    EXPECT_EQ(first->contentType, "image/png");
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->url, server.url("/p.png"));
    EXPECT_TRUE(first->reason.isEmpty());
    const std::optional<Result> second = fetchOne(fetcher, server.url("/q.gif"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->bytes, "GIF89a");
    EXPECT_EQ(second->contentType, "image/gif");

    const QList<ScriptedHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/p.png");
    EXPECT_EQ(requests[0].header("Accept"), "text/html, */*");
    EXPECT_EQ(requests[0].header("User-Agent"), "Tervane");
    // Null means the header was absent, which an empty value would not prove.
    EXPECT_TRUE(requests[1].header("Cookie").isNull()) << requests[1].header("Cookie").data();
    EXPECT_EQ(proxy.connectionsAccepted(), 0);
}

// Cases that differ only in what the server answers to "/p.png".
struct AnswerCase {
    const char* name;
    Answer answer;
    Failure failure;
    int status;
    // Overridden by the row that has to time out, so that it ends after 300 ms instead of the full
    // wait.
    int totalTimeoutMs = patience;
};

void PrintTo(const AnswerCase& row, std::ostream* out) {
    *out << row.name;
}

class PictureFetcherAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(PictureFetcherAnswerTest, GivesThePictureOrSaysWhyNot) {
    const AnswerCase& row = GetParam();
    ScriptedHttpServer server;
    server.answer("/p.png", row.answer);
    // A real picture waits at the redirect's target, so a fetcher that followed it would report
    // success and fail the row.
    server.answer("/elsewhere.png", {200, {"Content-Type: image/png"}, picture});
    PictureFetcher::Limits limits = testLimits();
    limits.totalTimeoutMs = row.totalTimeoutMs;
    PictureFetcher fetcher(limits);

    const std::optional<Result> result = fetchOne(fetcher, server.url("/p.png"));

    ASSERT_TRUE(result);
    EXPECT_EQ(result->failure, row.failure) << result->reason.toStdString();
    // The status is kept on failure too: 404 or 302 when the server said so, 200 when the body was
    // too large, and 0 when no reply came before the timeout.
    EXPECT_EQ(result->status, row.status);
    if (row.failure == Failure::None) {
        EXPECT_EQ(result->bytes, row.answer.body);
    } else {
        // Bytes received before a failure must not be handed over, as a picture cut at the cap
        // could pass for a whole one. The reason has to name the address asked for.
        EXPECT_TRUE(result->bytes.isEmpty());
        EXPECT_TRUE(result->reason.contains(server.url("/p.png").toString()))
            << result->reason.toStdString();
    }
    // A redirect's target is never asked for.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].target, "/p.png");
}

// Exactly maxBytes is still accepted; one byte more is refused.
const QByteArray atTheCap(1000, 'x');
const QByteArray pastTheCap(1001, 'x');

// The two rows past the cap send the same 1001 bytes and differ only in the answer's fourth value,
// so the limit has to hold both for a size announced in advance and for a body that just keeps
// growing.
INSTANTIATE_TEST_SUITE_P(
    Answers, PictureFetcherAnswerTest,
    ::testing::Values(
        AnswerCase{"NotFound",
                   {404, {"Content-Type: text/html"}, "<p>absent</p>"},
                   Failure::HttpStatus,
                   404},
        AnswerCase{"ServerError", {500, {}, {}}, Failure::HttpStatus, 500},
        AnswerCase{
            "FoundElsewhere", {302, {"Location: /elsewhere.png"}, {}}, Failure::Redirected, 302},
        AnswerCase{"MovedWithAPage",
                   {301, {"Location: /elsewhere.png"}, "<a>there</a>"},
                   Failure::Redirected,
                   301},
        AnswerCase{"ExactlyTheCap", {200, {}, atTheCap, false}, Failure::None, 200},
        AnswerCase{"AnnouncedPastTheCap", {200, {}, pastTheCap, true}, Failure::TooLarge, 200},
        AnswerCase{"GrowsPastTheCap", {200, {}, pastTheCap, false}, Failure::TooLarge, 200},
        AnswerCase{"Silent", {200, {}, {}, true, true}, Failure::TimedOut, 0, 300}),
    [](const ::testing::TestParamInfo<AnswerCase>& row) { return row.param.name; });

TEST(PictureFetcherTest, RefusesEveryOtherKindOfAddressWithoutConnecting) {
    ScriptedHttpServer server;
    server.answer("/p.png", {200, {}, picture});
    // The addresses with a host point at this very server, so an attempt to connect with another
    // scheme would show up in its connection count.
    const QString port = QString::number(server.port());
    const QStringList addresses{
        "file:///etc/passwd",
        "ftp://127.0.0.1:" + port + "/p.png",
        "gopher://127.0.0.1:" + port + "/p.png",
        "dict://127.0.0.1:" + port + "/p.png",
        "cid:img1.png",
        "data:image/png;base64,iVBORw0KGgo=",
        "http:p.png", // no host
        "/p.png",
        "",
    };
    PictureFetcher fetcher(testLimits());
    QList<Result> results;
    for (const QString& address : addresses) {
        fetcher.fetch(QUrl(address), [&](const Result& result) { results.append(result); });
    }
    EXPECT_TRUE(results.isEmpty()) << "told from inside fetch()";

    ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == addresses.size(); }, patience));
    // Results are matched to addresses by position, so this also requires the outcomes to be told
    // in the order of the requests.
    for (qsizetype i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].url, QUrl(addresses[i]));
        EXPECT_EQ(results[i].failure, Failure::UnsupportedUrl) << addresses[i].toStdString();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(server.connectionsAccepted(), 0);
}

// The first two answers wait for each other and the last two likewise: a
// fetcher that ran one transfer at a time would never see them, one that
// ran more than two at once would open a third connection.
TEST(PictureFetcherTest, KeepsSeveralInFlightUpToItsLimit) {
    ScriptedHttpServer server;
    const QByteArrayList targets{"/a.png", "/b.png", "/c.png", "/d.png"};
    for (int i = 0; i < targets.size(); ++i) {
        // The body is the target's own name, so a result delivered to the wrong callback is
        // noticed. The last value makes the first pair wait for two requests and the second pair
        // for four.
        server.answer(targets[i], {200, {}, targets[i], true, false, i < 2 ? 2 : 4});
    }
    PictureFetcher::Limits limits = testLimits();
    limits.parallel = 2;
    PictureFetcher fetcher(limits);
    QHash<QByteArray, Result> results;
    for (const QByteArray& target : targets) {
        fetcher.fetch(server.url(target), [&, target](const Result& result) {
            // A second call for the same target would otherwise just overwrite the first and go
            // unseen.
            EXPECT_FALSE(results.contains(target));
            results.insert(target, result);
        });
    }

    ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == targets.size(); }, patience));
    for (const QByteArray& target : targets) {
        EXPECT_EQ(results[target].bytes, target) << results[target].reason.toStdString();
    }
    // Checks the limit from both sides: fewer than two means the transfers did not overlap, more
    // means the limit was not kept.
    EXPECT_EQ(server.mostOpen(), 2);
    EXPECT_EQ(fetcher.pending(), 0);
}

TEST(PictureFetcherTest, TellsNothingOfCancelledRequestsNorAfterItsEnd) {
    ScriptedHttpServer server;
    server.answer("/slow.png", {200, {}, {}, true, true});
    // Held by pointer so that the test can destroy it while transfers are still running.
    auto fetcher = std::make_unique<PictureFetcher>(testLimits());
    int calls = 0;
    const auto count = [&](const Result&) { ++calls; };
    const PictureFetcher::RequestId first = fetcher->fetch(server.url("/slow.png"), count);
    fetcher->fetch(server.url("/slow.png"), count);
    fetcher->fetch(server.url("/slow.png"), count);
    // None of the three is answered, so all must be in flight at once. testLimits() leaves
    // parallel at its default, which therefore has to be at least 3 or this wait fails.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 3; }, patience));

    fetcher->cancel(first);
    // Cancelling must also drop the connection, not just silence the callback: three open become
    // two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionsOpen() == 2; }, patience));
    // An outcome known at once but not yet told, cancelled; its sibling is told.
    fetcher->cancel(fetcher->fetch(QUrl("file:///etc/passwd"), count));
    fetcher->fetch(QUrl("cid:img1.png"), count);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, patience));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    // The two remaining slow requests. The cancelled ones and the one already told no longer
    // count.
    EXPECT_EQ(fetcher->pending(), 2);

    // Two transfers running and one outcome on its way when the fetcher goes.
    fetcher->fetch(QUrl("file:///etc/passwd"), count);
    // Destroying the fetcher must close both connections and discard the outcome that is still
    // waiting; the count stays at 1 below.
    fetcher.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionsOpen() == 0; }, patience));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

// The test certificate for 127.0.0.1 signed by an authority of its own, that
// nobody trusts: only its issuer is wrong.
QSslConfiguration untrustedServer(const TestCertificates& certificates) {
    using Kind = TestCertificates::Kind;
    QFile certificateFile(certificates.certificateFile(Kind::Untrusted));
    QFile keyFile(certificates.keyFile(Kind::Untrusted));
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros need a function that returns void.
    EXPECT_TRUE(certificateFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(keyFile.open(QIODevice::ReadOnly));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(&certificateFile, QSsl::Pem));
    // The key file must hold an elliptic curve key in PEM form; with another kind QSslKey would be
    // null, which the check below reports.
    configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Ec, QSsl::Pem));
    // The server asks the client for no certificate, so a refused handshake comes from the
    // client's judgement of the server.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    EXPECT_FALSE(configuration.localCertificate().isNull());
    EXPECT_FALSE(configuration.privateKey().isNull());
    return configuration;
}

TEST(PictureFetcherTest, RefusesAnHttpsServerWhoseCertificateNobodyVouchesFor) {
    if (!QSslSocket::supportsSsl()) {
        GTEST_SKIP() << "Qt has no TLS backend here";
    }
    const TestCertificates certificates(TestEnvironment::freshDir(QStringLiteral("picture-tls")));
    ASSERT_TRUE(certificates.ok()) << certificates.error().toStdString();
    const QSslConfiguration tls = untrustedServer(certificates);
    // The server is given a pointer, so the configuration is declared first and outlives it.
    ScriptedHttpServer server(&tls);
    server.answer("/p.png", {200, {"Content-Type: image/png"}, picture});
    PictureFetcher fetcher(testLimits());

    const std::optional<Result> result = fetchOne(fetcher, server.url("/p.png"));

    ASSERT_TRUE(result);
    EXPECT_EQ(result->failure, Failure::Certificate) << result->reason.toStdString();
    EXPECT_TRUE(result->bytes.isEmpty());
    // A connection must have been made, or the failure would say nothing about the certificate. No
    // request may have arrived, which shows that the refusal came before the address was sent.
    EXPECT_GE(server.connectionsAccepted(), 1);
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
