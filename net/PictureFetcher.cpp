#include "net/PictureFetcher.h"
#include "net/CurlGlobal.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <curl/curl.h>
#include <deque>
#include <sys/socket.h>
#include <unordered_map>
#include <unordered_set>

namespace {

// One request, from fetch() until its outcome is known. curl's callbacks get
// it as their user pointer, so it does not move while its handle lives.
struct Transfer {
    PictureFetcher::RequestId id = 0;
    QUrl url;
    PictureFetcher::Done done;
    qint64 maxBytes = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    QByteArray body;
    bool statusSeen = false;
    bool refusedStatus = false; // the first body bytes came with a status outside 2xx
    bool tooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        // The handle is taken out of the multi handle before this runs.
        if (easy) {
            curl_easy_cleanup(easy);
        }
        curl_slist_free_all(headers);
    }
};

bool successful(long status) {
    return status >= 200 && status < 300;
}

// curl hands over a body only after the status line: the first bytes tell
// whether the answer is a picture at all. A redirect or an error page is
// not read any further than that.
size_t onBody(char* data, size_t size, size_t count, void* pointer) {
    auto* transfer = static_cast<Transfer*>(pointer);
    const size_t length = size * count;
    if (!transfer->statusSeen) {
        transfer->statusSeen = true;
        long status = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
        if (!successful(status)) {
            transfer->refusedStatus = true;
            return length == 0 ? 1 : 0; // anything but length aborts the transfer
        }
    }
    if (qint64(length) > transfer->maxBytes - transfer->body.size()) {
        transfer->tooLarge = true;
        return length == 0 ? 1 : 0;
    }
    transfer->body.append(data, qsizetype(length));
    return length;
}

// The program may start other programs; they get none of these sockets.
curl_socket_t onOpenSocket(void*, curlsocktype, curl_sockaddr* address) {
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

QByteArray mediaType(const char* contentType) {
    if (!contentType) {
        return {};
    }
    QByteArray type(contentType);
    const qsizetype semicolon = type.indexOf(';');
    if (semicolon >= 0) {
        type.truncate(semicolon);
    }
    return type.trimmed().toLower();
}

QString curlText(const Transfer& transfer, CURLcode code) {
    return transfer.errorBuffer[0] ? QString::fromUtf8(transfer.errorBuffer)
                                   : QString::fromUtf8(curl_easy_strerror(code));
}

PictureFetcher::Result failed(const QUrl& url, PictureFetcher::Failure failure, const QString& why,
                              int status = 0) {
    PictureFetcher::Result result;
    result.url = url;
    result.failure = failure;
    result.status = status;
    // Encoded: a hostile address puts no line break or control character on the console.
    result.reason = QStringLiteral("image %1 : %2").arg(url.toString(QUrl::FullyEncoded), why);
    return result;
}

// Only what curl is told to fetch, and only with a host to ask: file:,
// data:, cid: or "http:relative" never reach it.
bool fetchable(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

} // namespace

// The multi handle, the notifiers and the timer that drive it on the event
// loop, and the requests in their three stages: waiting for a free slot,
// running, ended and about to be told. The notifiers and the timer are
// connected through `context`; the deliveries are queued on it too, so that
// destroying it (last, with the state) drops whatever was still on its way.
struct PictureFetcher::State {
    explicit State(const Limits& given);
    ~State();

    struct Watch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };

    void start();
    bool begin(Transfer& transfer);
    void act(curl_socket_t socket, int events);
    void collectFinished();
    Result outcome(const Transfer& transfer, CURLcode code) const;
    void deliver(RequestId id, Done done, Result result);
    void watch(curl_socket_t socket, int what);
    QSocketNotifier* notifier(curl_socket_t socket, QSocketNotifier::Type type, int events);

    static int onSocket(CURL*, curl_socket_t socket, int what, void* pointer, void*);
    static int onTimer(CURLM*, long timeoutMs, void* pointer);

    QObject context;
    QTimer timer;
    Limits limits;
    CURLM* multi = nullptr;
    RequestId lastId = 0;
    std::deque<std::unique_ptr<Transfer>> waiting;
    std::unordered_map<RequestId, std::unique_ptr<Transfer>> running;
    std::unordered_set<RequestId> undelivered;
    // Kept, disabled, once curl is done with a socket: a later socket often
    // gets the same number, and a notifier must not be deleted from inside
    // its own signal, which is where curl says it is done.
    std::unordered_map<curl_socket_t, Watch> watches;
};

PictureFetcher::State::State(const Limits& given) : limits(given) {
    limits.parallel = qMax(1, limits.parallel);
    limits.maxBytes = qMax<qint64>(0, limits.maxBytes);
    CurlGlobal::setUp();
    multi = curl_multi_init();
    if (multi) {
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &State::onSocket);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &State::onTimer);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    }
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &context, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

// curl may still call onSocket and onTimer while its handles go: the
// notifiers and the timer outlive them.
PictureFetcher::State::~State() {
    waiting.clear();
    for (auto& [id, transfer] : running) {
        curl_multi_remove_handle(multi, transfer->easy);
    }
    running.clear();
    if (multi) {
        curl_multi_cleanup(multi);
    }
    timer.stop();
    for (auto& [socket, watch] : watches) {
        if (watch.read) {
            watch.read->setEnabled(false);
        }
        if (watch.write) {
            watch.write->setEnabled(false);
        }
    }
}

void PictureFetcher::State::start() {
    while (!waiting.empty() && running.size() < size_t(limits.parallel)) {
        std::unique_ptr<Transfer> transfer = std::move(waiting.front());
        waiting.pop_front();
        if (!begin(*transfer)) {
            deliver(transfer->id, std::move(transfer->done),
                    failed(transfer->url, Failure::Network,
                           QStringLiteral("impossible de préparer la requête")));
            continue;
        }
        const RequestId id = transfer->id;
        running.emplace(id, std::move(transfer));
    }
}

bool PictureFetcher::State::begin(Transfer& transfer) {
    if (!multi) {
        return false;
    }
    CURL* easy = curl_easy_init();
    transfer.easy = easy;
    transfer.headers = curl_slist_append(nullptr, "Accept: text/html, */*");
    if (!easy || !transfer.headers) {
        return false;
    }
    transfer.maxBytes = limits.maxBytes;
    // curl copies the strings it is given, but not the header list, which
    // lives as long as the transfer.
    const QByteArray url = transfer.url.toEncoded(QUrl::RemoveFragment);
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Tervane");
    // An empty proxy name also keeps curl from reading one in the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(qMax(1, limits.connectTimeoutMs)));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(qMax(1, limits.totalTimeoutMs)));
    // Refuses at once an announced length above the cap; onBody counts the rest.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &onOpenSocket);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<void*>(&transfer));
    return curl_multi_add_handle(multi, easy) == CURLM_OK;
}

void PictureFetcher::State::act(curl_socket_t socket, int events) {
    int stillRunning = 0;
    curl_multi_socket_action(multi, socket, events, &stillRunning);
    collectFinished();
}

void PictureFetcher::State::collectFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        // The message belongs to curl and goes with the handle: read it first.
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        char* pointer = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &pointer);
        curl_multi_remove_handle(multi, easy);
        const auto* found = reinterpret_cast<const Transfer*>(pointer);
        if (!found) {
            continue;
        }
        const auto entry = running.find(found->id);
        if (entry == running.end()) {
            continue;
        }
        std::unique_ptr<Transfer> transfer = std::move(entry->second);
        running.erase(entry);
        Result result = outcome(*transfer, code);
        deliver(transfer->id, std::move(transfer->done), std::move(result));
    }
    start();
}

PictureFetcher::Result PictureFetcher::State::outcome(const Transfer& transfer,
                                                      CURLcode code) const {
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        return failed(transfer.url, Failure::TooLarge,
                      QStringLiteral("plus de %1 octets").arg(limits.maxBytes), int(status));
    }
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && transfer.refusedStatus)) {
        if (status >= 300 && status < 400) {
            return failed(transfer.url, Failure::Redirected,
                          QStringLiteral("redirection non suivie (HTTP %1)").arg(status),
                          int(status));
        }
        if (!successful(status)) {
            return failed(transfer.url, Failure::HttpStatus,
                          QStringLiteral("erreur HTTP %1").arg(status), int(status));
        }
        Result result;
        result.url = transfer.url;
        result.status = int(status);
        const char* contentType = nullptr;
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_TYPE, &contentType);
        result.contentType = mediaType(contentType);
        result.bytes = transfer.body;
        return result;
    }
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return failed(transfer.url, Failure::TimedOut, QStringLiteral("délai dépassé"),
                      int(status));
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return failed(
            transfer.url, Failure::Certificate,
            QStringLiteral("connexion sécurisée refusée (%1)").arg(curlText(transfer, code)),
            int(status));
    default:
        return failed(transfer.url, Failure::Network, curlText(transfer, code), int(status));
    }
}

// Always through the event loop, even for an outcome known at once, so that
// no callback runs inside fetch() or inside curl.
void PictureFetcher::State::deliver(RequestId id, Done done, Result result) {
    undelivered.insert(id);
    QMetaObject::invokeMethod(
        &context,
        [this, id, done = std::move(done), result = std::move(result)] {
            if (undelivered.erase(id) == 0) {
                return; // cancelled in the meantime
            }
            if (done) {
                done(result);
            }
        },
        Qt::QueuedConnection);
}

int PictureFetcher::State::onSocket(CURL*, curl_socket_t socket, int what, void* pointer, void*) {
    static_cast<State*>(pointer)->watch(socket, what);
    return 0;
}

int PictureFetcher::State::onTimer(CURLM*, long timeoutMs, void* pointer) {
    auto* state = static_cast<State*>(pointer);
    // curl must not be called back from here: the timer runs it later, from
    // the event loop, even for a time-out of 0.
    if (timeoutMs < 0) {
        state->timer.stop();
    } else {
        state->timer.start(int(qMin<long>(timeoutMs, 24L * 3600 * 1000)));
    }
    return 0;
}

void PictureFetcher::State::watch(curl_socket_t socket, int what) {
    const bool reading = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool writing = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    Watch& entry = watches[socket];
    if (reading && !entry.read) {
        entry.read.reset(notifier(socket, QSocketNotifier::Read, CURL_CSELECT_IN));
    }
    if (writing && !entry.write) {
        entry.write.reset(notifier(socket, QSocketNotifier::Write, CURL_CSELECT_OUT));
    }
    if (entry.read) {
        entry.read->setEnabled(reading);
    }
    if (entry.write) {
        entry.write->setEnabled(writing);
    }
}

QSocketNotifier* PictureFetcher::State::notifier(curl_socket_t socket, QSocketNotifier::Type type,
                                                 int events) {
    auto* created = new QSocketNotifier(qintptr(socket), type);
    QObject::connect(created, &QSocketNotifier::activated, &context,
                     [this, socket, events] { act(socket, events); });
    return created;
}

PictureFetcher::PictureFetcher() : PictureFetcher(Limits{}) {}

PictureFetcher::PictureFetcher(const Limits& limits) : state(std::make_unique<State>(limits)) {}

PictureFetcher::~PictureFetcher() = default;

PictureFetcher::RequestId PictureFetcher::fetch(const QUrl& url, Done done) {
    const RequestId id = ++state->lastId;
    if (!fetchable(url)) {
        state->deliver(id, std::move(done),
                       failed(url, Failure::UnsupportedUrl,
                              QStringLiteral("adresse refusée (ni http ni https)")));
        return id;
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->id = id;
    transfer->url = url;
    transfer->done = std::move(done);
    state->waiting.push_back(std::move(transfer));
    state->start();
    return id;
}

void PictureFetcher::cancel(RequestId id) {
    if (state->undelivered.erase(id) != 0) {
        return;
    }
    const auto entry = state->running.find(id);
    if (entry != state->running.end()) {
        curl_multi_remove_handle(state->multi, entry->second->easy);
        state->running.erase(entry);
        state->start();
        return;
    }
    std::erase_if(state->waiting,
                  [id](const std::unique_ptr<Transfer>& transfer) { return transfer->id == id; });
}

void PictureFetcher::cancelAll() {
    state->undelivered.clear();
    state->waiting.clear();
    for (auto& [id, transfer] : state->running) {
        curl_multi_remove_handle(state->multi, transfer->easy);
    }
    state->running.clear();
}

int PictureFetcher::pending() const {
    return int(state->waiting.size() + state->running.size() + state->undelivered.size());
}

const PictureFetcher::Limits& PictureFetcher::limits() const {
    return state->limits;
}
