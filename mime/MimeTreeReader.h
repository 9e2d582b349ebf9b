#pragma once

typedef struct _GMimeMessage GMimeMessage;
class MailMessage;

// Maps the MIME tree of a message parsed by GMime onto the model: the body of
// a single-part text message, or a flat, depth-first list of parts in which
// the top-level multipart stands for the message itself.
class MimeTreeReader {
public:
    // Sets contentType, charset, body and parts of target; the header fields
    // are not touched.
    static void read(GMimeMessage* message, MailMessage& target);
};
