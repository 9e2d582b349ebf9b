// curl stays inside the SMTP client's source files: what includes the
// client's headers does not get curl's names with them.
#include "net/CurlConnection.h"
#include "smtp/SmtpClient.h"

#ifdef CURLINC_CURL_H
#error "curl/curl.h comes in through the SMTP client's headers"
#endif
