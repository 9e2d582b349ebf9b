/*
 * The function-local static runs curl_global_init() exactly once, even with concurrent callers.
 */
#include "net/CurlGlobal.h"

#include <QtGlobal>
#include <curl/curl.h>

void CurlGlobal::setUp() {
    static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    Q_UNUSED(code);
}
