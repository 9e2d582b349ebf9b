#include "mime/MailMessage.h"

#include "mime/GMimeRuntime.h"
#include "mime/GObjectPtr.h"
#include "mime/HeaderDigest.h"
#include "mime/HeaderFieldDecoder.h"
#include "mime/HeaderScanner.h"
#include "mime/MessageFileFormat.h"
#include "mime/MimeMessageBuilder.h"
#include "mime/MimeTreeReader.h"
#include "platform/DateText.h"
#include "platform/PrivateFiles.h"
#include "platform/WholeFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryFile>
#include <cerrno>

#include <gmime/gmime.h>

namespace {
void setError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

QString tr(const char* text) {
    return QCoreApplication::translate("MailMessage", text);
}

void readHeaderFields(QByteArrayView header, MailMessage& message) {
    HeaderFieldDecoder decoder(message, HeaderFieldDecoder::OtherHeaders::Skip);
    HeaderScanner scanner(header);
    QByteArrayView name;
    QByteArrayView value;
    while (scanner.next(&name, &value)) {
        decoder.apply(name, value);
    }
}
} // namespace

MailMessage::MailMessage() : date(zeroDate()) {}

const QDateTime& MailMessage::zeroDate() {
    static const QDateTime zero = DateText::zeroDate();
    return zero;
}

void MailMessage::clear() {
    *this = MailMessage();
}

QString MailMessage::extraHeader(const QString& name) const {
    for (const auto& [headerName, value] : extraHeaders) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return QString();
}

void MailMessage::setExtraHeader(const QString& name, const QString& value) {
    qsizetype first = -1;
    for (qsizetype i = 0; i < extraHeaders.size();) {
        if (extraHeaders[i].first.compare(name, Qt::CaseInsensitive) == 0) {
            if (first < 0 && !value.isEmpty()) {
                first = i;
                extraHeaders[i].second = value;
            } else {
                extraHeaders.removeAt(i);
                continue;
            }
        }
        ++i;
    }
    if (first < 0 && !value.isEmpty()) {
        extraHeaders.append({name, value});
    }
}

bool MailMessage::loadFromFile(const QString& path, bool headerOnly, QString* error,
                               MessageBounds::Result* leftOut,
                               const MessageBounds::Limits& limits) {
    clear();
    if (leftOut) {
        *leftOut = MessageBounds::Result();
    }
    if (headerOnly) {
        // One buffer for all the files a listing reads: a fresh 4 KB buffer per
        // file, freed between the small strings each message keeps, would
        // leave the heap full of holes.
        static thread_local QByteArray header;
        if (!HeaderScanner::readHeader(path, &header, error)) {
            return false;
        }
        readHeaderFields(header, *this);
        noteHeaderDigest(header);
        return true;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, tr("Impossible d'ouvrir « %1 » : %2").arg(path, file.errorString()));
        return false;
    }
    QByteArray mime;
    {
        const QByteArray stored = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            setError(error, tr("Impossible de lire « %1 » : %2").arg(path, file.errorString()));
            return false;
        }
        // The stored form goes before the parse: a large message is held
        // once as bytes while GMime reads it, not twice.
        mime = MessageFileFormat::decode(stored);
    }
    if (!loadFromBytes(mime, false, error, leftOut, limits)) {
        if (error) {
            *error = tr("« %1 » : %2").arg(path, *error);
        }
        return false;
    }
    return true;
}

bool MailMessage::loadFromBytes(const QByteArray& mime, bool headerOnly, QString* error,
                                MessageBounds::Result* leftOut,
                                const MessageBounds::Limits& limits) {
    clear();
    if (leftOut) {
        *leftOut = MessageBounds::Result();
    }
    if (headerOnly) {
        readHeaderFields(QByteArrayView(mime).first(HeaderScanner::headerLength(mime)), *this);
        noteHeaderDigest(mime);
        return true;
    }
    GMimeRuntime::ensureInitialised();
    // GMime refuses a message whose first line starts no field; the list
    // skips such lines, and the opened message must show what the list shows.
    // The bounds start there too, so that the header GMime reads is the
    // header they counted. Both are shallow: the bytes are copied only when
    // the bounds leave something out.
    const qsizetype start = HeaderScanner::firstFieldStart(mime);
    QByteArray bounded =
        start > 0 ? QByteArray::fromRawData(mime.constData() + start, mime.size() - start) : mime;
    const MessageBounds::Result result = MessageBounds::apply(bounded, limits);
    if (leftOut) {
        *leftOut = result;
    }
    GObjectPtr<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(bounded.constData(), size_t(bounded.size())));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    GObjectPtr<GMimeMessage> message(
        g_mime_parser_construct_message(parser.get(), GMimeRuntime::parserOptions()));
    if (!message) {
        setError(error, tr("le contenu n'est pas un message lisible"));
        return false;
    }
    // The fields come from GMime's own header list but go through the same
    // decoding as a header-only load, so that the list and the opened
    // message never disagree.
    HeaderFieldDecoder decoder(*this);
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message.get()));
    QByteArray unfolded;
    const int count = g_mime_header_list_get_count(headers);
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        const char* raw = g_mime_header_get_raw_value(header);
        decoder.apply(QByteArrayView(g_mime_header_get_name(header)),
                      HeaderScanner::unfold(QByteArrayView(raw ? raw : ""), &unfolded));
    }
    MimeTreeReader::read(message.get(), *this);
    noteHeaderDigest(mime);
    return true;
}

void MailMessage::noteHeaderDigest(QByteArrayView mime) {
    if (messageId.isEmpty()) {
        headerDigest = HeaderDigest::ofHeader(mime);
    }
}

QByteArray MailMessage::toBytes(bool includeBcc, QString* error) const {
    GObjectPtr<GMimeMessage> message(MimeMessageBuilder::build(*this, includeBcc, error));
    if (!message) {
        return QByteArray();
    }
    GObjectPtr<GMimeStream> output(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), GMimeRuntime::formatOptions(),
                                  output.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(output.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
}

bool MailMessage::saveToFile(const QString& path, QString* error) const {
    const QByteArray mime = toBytes(true, error);
    return !mime.isEmpty() && saveBytesToFile(mime, path, error);
}

bool MailMessage::saveBytesToFile(const QByteArray& mime, const QString& path, QString* error,
                                  Sync sync) {
    if (sync == Sync::Later) {
        // Written beside its place under a name no listing takes for a
        // message, then renamed: never half a file under the message's name.
        // A temporary file is made 0600 and keeps that mode through the rename.
        QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
        file.setAutoRemove(true);
        const QByteArray stored = MessageFileFormat::encode(mime);
        errno = 0;
        if (!file.open() || file.write(stored) != stored.size() || !file.flush()) {
            setError(
                error,
                tr("Impossible d'écrire « %1 » : %2").arg(path, WholeFile::failureOf(file, errno)));
            return false;
        }
        file.close();
        if (!QFile::rename(file.fileName(), path)) {
            setError(error, tr("Impossible d'écrire « %1 » : le nom est pris").arg(path));
            return false;
        }
        file.setAutoRemove(false);
        return true;
    }
    QString reason;
    if (!WholeFile::write(path, MessageFileFormat::encode(mime), PrivateFiles::FileMode, &reason)) {
        setError(error, tr("Impossible d'écrire « %1 » : %2").arg(path, reason));
        return false;
    }
    return true;
}
