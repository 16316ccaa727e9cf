// HTTP GET shaped as the patch library uses the internet client: a session,
// a connection, a request sent once and a body read block by block, on
// libcurl.
//
// Beyond the client's defaults, a transfer here always has a connect time-out
// and a low-speed limit (a server that stalls fails the read instead of
// hanging the caller), an optional cap on the body's size, and the proxy only
// when the session was opened for one. The status line is kept for the
// caller to check (HttpQueryInfo); a body is never taken as good here.
//
// Handles may be used from any thread, each by one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win32/windefs.h"

typedef struct InternetHandle* HINTERNET;
typedef uint16_t INTERNET_PORT;
typedef uintptr_t DWORD_PTR;
typedef int INTERNET_SCHEME;

enum : DWORD {
    INTERNET_OPEN_TYPE_PRECONFIG = 0,
    INTERNET_OPEN_TYPE_DIRECT = 1,
    INTERNET_OPEN_TYPE_PROXY = 3,
};
enum : DWORD { INTERNET_SERVICE_HTTP = 3 };
enum : DWORD { INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000u };
enum : int { INTERNET_SCHEME_UNKNOWN = -1, INTERNET_SCHEME_HTTP = 1, INTERNET_SCHEME_HTTPS = 2 };

// Options (InternetQueryOption, InternetSetOption).
enum : DWORD {
    INTERNET_OPTION_CONNECT_TIMEOUT = 2,  // milliseconds, DWORD
    INTERNET_OPTION_RECEIVE_TIMEOUT = 6,  // milliseconds without a byte before a read fails, DWORD
    INTERNET_OPTION_PROXY = 38,           // INTERNET_PROXY_INFO
    INTERNET_OPTION_MAX_BODY = 0x10001,   // the most body bytes a request accepts, uint64_t; 0 no cap
};

// HttpQueryInfo.
enum : DWORD { HTTP_QUERY_CONTENT_LENGTH = 5, HTTP_QUERY_STATUS_CODE = 19, HTTP_QUERY_FLAG_NUMBER = 0x20000000u };

// Error codes for GetLastError-style reporting (InternetGetLastError).
enum : DWORD {
    ERROR_INTERNET_TIMEOUT = 12002,
    ERROR_INTERNET_INVALID_URL = 12005,
    ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006,
    ERROR_INTERNET_NAME_NOT_RESOLVED = 12007,
    ERROR_INTERNET_INVALID_OPTION = 12009,
    ERROR_INTERNET_OPERATION_CANCELLED = 12017,
    ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018,
    ERROR_INTERNET_CANNOT_CONNECT = 12029,
    ERROR_INTERNET_CONNECTION_ABORTED = 12030,
    ERROR_INTERNET_CONNECTION_RESET = 12031,
    ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152,
    ERROR_INTERNET_BODY_TOO_LARGE = 12200,  // the body passed the request's cap
};

struct INTERNET_PROXY_INFO {
    DWORD dwAccessType;
    const char* lpszProxy;        // points into the answer's buffer
    const char* lpszProxyBypass;  // likewise
};

struct URL_COMPONENTSA {
    DWORD dwStructSize;
    char* lpszScheme;
    DWORD dwSchemeLength;
    INTERNET_SCHEME nScheme;
    char* lpszHostName;
    DWORD dwHostNameLength;
    INTERNET_PORT nPort;
    char* lpszUserName;
    DWORD dwUserNameLength;
    char* lpszPassword;
    DWORD dwPasswordLength;
    char* lpszUrlPath;
    DWORD dwUrlPathLength;
    char* lpszExtraInfo;
    DWORD dwExtraInfoLength;
};

// The system's proxy (the http_proxy / no_proxy variables) for
// INTERNET_OPTION_PROXY with no handle; the other options on a handle.
BOOL InternetQueryOption(HINTERNET handle, DWORD option, void* buffer, DWORD* length);
BOOL InternetSetOption(HINTERNET handle, DWORD option, const void* buffer, DWORD length);

HINTERNET InternetOpen(const char* agent, DWORD accessType, const char* proxy, const char* bypass, DWORD flags);
// Splits "scheme://host[:port]/path" into the caller's buffers (lengths in,
// lengths out); false for a URL without "://" or a part that does not fit.
BOOL InternetCrackUrl(const char* url, DWORD urlLength, DWORD flags, URL_COMPONENTSA* parts);
HINTERNET InternetConnect(HINTERNET session, const char* host, INTERNET_PORT port, const char* user,
                          const char* password, DWORD service, DWORD flags, DWORD_PTR context);
// acceptTypes: a list ending in a null pointer; each is sent as a header line
// of its own when it holds ':' (as "Accept-Encoding: x"), else after "Accept: ".
HINTERNET HttpOpenRequest(HINTERNET connection, const char* verb, const char* path, const char* version,
                          const char* referrer, const char** acceptTypes, DWORD flags, DWORD_PTR context);
// Connects and sends, and returns once the status line and headers arrived.
BOOL HttpSendRequest(HINTERNET request, const char* headers, DWORD headersLength, void* body, DWORD bodyLength);
BOOL HttpQueryInfo(HINTERNET request, DWORD level, void* buffer, DWORD* length, DWORD* index);
// Reads up to size body bytes; *read 0 with TRUE is the end of the body.
BOOL InternetReadFile(HINTERNET request, void* buffer, DWORD size, DWORD* read);
BOOL InternetCloseHandle(HINTERNET handle);
// The error of the last failed call on this thread.
DWORD InternetGetLastError();
// Ends a blocked send or read of the request from another thread; the call
// fails with ERROR_INTERNET_OPERATION_CANCELLED.
void InternetCancelRequest(HINTERNET request);
// True when a connection to the internet can be attempted at all.
BOOL InternetAttemptConnect(DWORD reserved);
