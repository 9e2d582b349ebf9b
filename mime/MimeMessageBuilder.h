#pragma once

#include <QString>

typedef struct _GMimeMessage GMimeMessage;
class MailMessage;

// Builds the GMime message that stands for a MailMessage: header fields,
// extra headers, and a MIME tree grown from the flat part list. Every value
// that goes into a header loses its CR and LF first, so no field can add a
// header line of its own.
class MimeMessageBuilder {
public:
    // A new message the caller owns (g_object_unref), or nullptr with *error
    // set when given when an attachment's source file cannot be read.
    static GMimeMessage* build(const MailMessage& message, bool includeBcc, QString* error);
};
