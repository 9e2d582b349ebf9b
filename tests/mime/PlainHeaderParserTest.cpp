/*
 * Runs header values through PlainHeaderParser and, when it takes them, through GMime as well,
 * then compares the two results. The tables therefore hold no expected output, just whether the
 * plain parser should take the value; GMime supplies the rest. Mailboxes, dates and content types
 * each have a fixture and a table, and all three share PlainCase. The acceptance flag is asserted
 * first, so a wrong answer ends the test before the output variables are read.
 */
#include "mime/PlainHeaderParser.h"
#include "mime/GMimeRuntime.h"
#include "mime/GObjectPtr.h"

#include <QByteArray>
#include <QString>

#include <gmime/gmime.h>
#include <gtest/gtest.h>

// The plain-form parsers stand in for GMime on the listing's hot path: for
// every value they accept they must give what GMime gives, and they must
// accept the forms current mailers write, or the listing slows down.
namespace {
struct PlainCase {
    const char* text;
    bool plain; // expected to be taken by the plain-form parser
};

// These tables have no name generator, so tests are numbered by position and this text is what
// identifies a failing row. Inserting a row renumbers those after it.
void PrintTo(const PlainCase& value, std::ostream* os) {
    *os << value.text;
}

// Brings the parser's raw phrase to the form GMime gives for a display name. A quoted phrase is
// taken literally, since encoded words in quotes are among the forms refused; an unquoted one may
// hold encoded words and runs of spaces, which GMime's own phrase decoder handles.
QString phraseAsGMimeDecodesIt(QByteArrayView phrase, bool quoted) {
    if (quoted) {
        return QString::fromLatin1(phrase);
    }
    // The view need not end in a NUL, so it is copied into a QByteArray before being passed as a C
    // string. The decoder returns a new string, which has to be released with g_free().
    char* decoded = g_mime_utils_header_decode_phrase(GMimeRuntime::parserOptions(),
                                                      phrase.toByteArray().constData());
    const QString result = QString::fromUtf8(decoded);
    g_free(decoded);
    return result;
}

class PlainMailboxTest : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainMailboxTest, AgreesWithGMime) {
    // Kept in a variable until the end of the test because the parser hands back views, which own
    // no bytes.
    const QByteArray text(GetParam().text);
    QByteArrayView phrase;
    QByteArrayView address;
    const bool plain = PlainHeaderParser::mailbox(text, &phrase, &address);
    ASSERT_EQ(plain, GetParam().plain);
    // A refused value has nothing to compare: the refusal itself was what the row expected.
    if (!plain) {
        return;
    }
    GObjectPtr<InternetAddressList> list(
        internet_address_list_parse(GMimeRuntime::parserOptions(), text.constData()));
    ASSERT_TRUE(list);
    // An accepted value must be exactly one mailbox, neither a group nor several addresses. The
    // address fetched next is borrowed from the list, so it is not released here.
    ASSERT_EQ(internet_address_list_length(list.get()), 1);
    InternetAddress* mailbox = internet_address_list_get_address(list.get(), 0);
    ASSERT_TRUE(INTERNET_ADDRESS_IS_MAILBOX(mailbox));
    // For a bare address GMime has no name and returns null; that gives a null QString, which
    // compares equal to the empty phrase. The quote test looks at the trimmed text because leading
    // spaces are accepted.
    EXPECT_EQ(phraseAsGMimeDecodesIt(phrase, text.trimmed().startsWith('"')),
              QString::fromUtf8(internet_address_get_name(mailbox)));
    EXPECT_EQ(QString::fromLatin1(address), QString::fromUtf8(internet_address_mailbox_get_addr(
                                                INTERNET_ADDRESS_MAILBOX(mailbox))));
}

// A dot or parentheses in the name are accepted inside quotes and refused outside them: "J.
// (bureau) Martin" is taken in quotes, while J. Martin without them is not. An escaped quote is
// refused even inside quotes.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainMailboxTest,
    ::testing::Values(PlainCase{"jean@exemple.fr", true}, PlainCase{"<jean@exemple.fr>", true},
                      PlainCase{"  Jean Dupont  <jean@exemple.fr> ", true},
                      PlainCase{"Jean  Dupont\t<jean@exemple.fr>", true},
                      PlainCase{"Jean Dupont<j.dupont+liste@mail.exemple.fr>", true},
                      PlainCase{"Paul O'Neil <paul@exemple.fr>", true},
                      PlainCase{"=?UTF-8?b?Wm/DqSBMZWbDqHZyZQ==?= <zoe@exemple.fr>", true},
                      PlainCase{"x =?utf-8?q?Z=C3=A9?= y <a@b.fr>", true},
                      PlainCase{"\"Dupont, Jean\" <j@x.fr>", true},
                      PlainCase{"\"J. (bureau) Martin\"   <j@x.fr>", true},
                      PlainCase{"Jean < a@b.fr >", true}, PlainCase{"J. Martin <j@x.fr>", false},
                      PlainCase{"\"a\\\"b\" <r@x.fr>", false},
                      PlainCase{"\"=?utf-8?q?Z=C3=A9?=\" <a@b.fr>", false},
                      PlainCase{"Jean (chef) <j@x.fr>", false}, PlainCase{"j@x.fr (Jean)", false},
                      PlainCase{"Ren\xc3\xa9 <r@x.fr>", false},
                      PlainCase{"a@xn--caf-dma.fr", false}, PlainCase{"a..b@x.fr", false},
                      PlainCase{"a@x.fr.", false}, PlainCase{"Team: a@x.fr;", false},
                      PlainCase{"a@[127.0.0.1]", false}, PlainCase{"Jean <>", false},
                      PlainCase{"Jean <a@b> x", false}, PlainCase{"foo bar", false}));

class PlainDateTest : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainDateTest, AgreesWithGMime) {
    qint64 seconds = 0;
    // A temporary is enough here, unlike in the mailbox test, because the result is a number and
    // not a view into the text.
    const bool plain = PlainHeaderParser::date(QByteArray(GetParam().text), &seconds);
    ASSERT_EQ(plain, GetParam().plain);
    if (!plain) {
        return;
    }
    // Returns a new reference, released below once its Unix time has been compared.
    GDateTime* parsed = g_mime_utils_header_decode_date(GetParam().text);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(seconds, g_date_time_to_unix(parsed));
    g_date_time_unref(parsed);
}

// "1 jan 1970 00:00 +0100" is one hour before the epoch, so the right answer is -3600: a negative
// result is valid, and only the returned flag tells failure. The same row shows that the weekday
// and the seconds may be missing and that the month's case does not matter.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainDateTest,
    ::testing::Values(PlainCase{"Thu, 01 Jan 2015 14:35:57 +0000", true},
                      PlainCase{"Tue, 12 Mar 2024 10:11:12 +0100", true},
                      PlainCase{"Mon, 1 Jul 2024 23:59:58 -0230", true},
                      PlainCase{"1 jan 1970 00:00 +0100", true},
                      PlainCase{"Thu,29 Feb 2024 12:00:00 +1400  ", true},
                      PlainCase{"Fri, 31 Dec 9999 23:59:59 -1200", true},
                      PlainCase{"Thu, 31 Feb 2015 14:35:57 +0000", false},
                      PlainCase{"Thu, 01 Jan 2015 24:00:00 +0000", false},
                      PlainCase{"Thu, 01 Jan 2015 14:35:60 +0000", false},
                      PlainCase{"Thu, 01 Jan 15 14:35:57 +0000", false},
                      PlainCase{"Thu, 01 Jan 2015 14:35:57 GMT", false},
                      PlainCase{"Thu, 01 Jan 2015 14:35:57 +0000 (UTC)", false},
                      PlainCase{"Thu, 01 Jan 2015 4:05:07 +0000", false},
                      PlainCase{"Thu, 01 Jan 1900 00:00:00 +0000", false},
                      PlainCase{"Thu, 01 Jan 2015 14:35:57 +9999", false}, PlainCase{"", false},
                      PlainCase{"n'importe quoi", false}));

class PlainContentTypeTest : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainContentTypeTest, AgreesWithGMime) {
    QByteArrayView mimeType;
    QByteArrayView charset;
    const QByteArray text(GetParam().text);
    const bool plain = PlainHeaderParser::contentType(text, &mimeType, &charset);
    ASSERT_EQ(plain, GetParam().plain);
    if (!plain) {
        return;
    }
    GObjectPtr<GMimeContentType> type(
        g_mime_content_type_parse(GMimeRuntime::parserOptions(), text.constData()));
    // This string is allocated for the caller and needs g_free(), while the charset below belongs
    // to the content type and must not be freed.
    char* gmimeType = g_mime_content_type_get_mime_type(type.get());
    EXPECT_EQ(mimeType.toByteArray(), QByteArray(gmimeType));
    g_free(gmimeType);
    const char* gmimeCharset = g_mime_content_type_get_parameter(type.get(), "charset");
    // GMime returns null when there is no charset. It is turned into an empty string, so a missing
    // charset and charset="" look the same in this comparison.
    EXPECT_EQ(charset.toByteArray(), QByteArray(gmimeCharset ? gmimeCharset : ""));
}

// The boundary row has a semicolon inside quotes, which must not be taken for the start of another
// parameter. A second charset is refused rather than one of the two being picked.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainContentTypeTest,
    ::testing::Values(PlainCase{"text/plain", true}, PlainCase{"text/plain; charset=utf-8", true},
                      PlainCase{"TEXT/Plain;Charset=\"ISO-8859-1\"; format=flowed", true},
                      PlainCase{"multipart/alternative; boundary=\"=-q6P0;3n3SGf\"", true},
                      PlainCase{"text/plain; charset=\"\"", true},
                      PlainCase{"text/plain; charset*=utf-8''x", false},
                      PlainCase{"text/plain (commentaire); charset=utf-8", false},
                      PlainCase{"text/plain; charset=utf-8; charset=latin1", false},
                      PlainCase{"text", false}, PlainCase{"/plain", false},
                      PlainCase{"text/pl ain", false}, PlainCase{"text/plain; charset", false},
                      PlainCase{"text/plain; name=\"caf\xc3\xa9.txt\"", false}));
} // namespace
